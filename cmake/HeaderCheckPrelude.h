// Precompiled into each library's header check: the standard library and the Qt modules the
// library can see, which every header would otherwise parse again on its own (two to three
// seconds each). A header that leans on one of these without including it is not caught here;
// one that leans on a project header is.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#if __has_include(<QObject>)
#include <QObject>
#include <QString>
#endif
#if __has_include(<QImage>)
#include <QImage>
#endif
#if __has_include(<QWidget>)
#include <QPainter>
#include <QWidget>
#endif
