# Third-party components, found once for every layer.
find_package(Qt6 REQUIRED COMPONENTS Core Gui DBus Widgets Svg)
if(QV_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Test)
endif()
find_package(QCoro6 REQUIRED COMPONENTS Core DBus)
find_package(nlohmann_json 3 REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
  xcb xcb-randr xcb-shm xcb-composite xcb-xfixes xcb-xinput xcb-xtest xcb-sync xcb-damage
  xcb-screensaver xcb-shape)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0)
pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
pkg_check_modules(VAAPI IMPORTED_TARGET libva)

if(QV_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(QV_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
