#pragma once
// Hides the pointer on the X screen (XFixes HideCursor on the root window) and shows it again.
// Counted: every hide() hands out a token, and the pointer shows again only when the last token
// is released, so a show undoes only the hide it belongs to and never another user's. The X
// server itself undoes a hide when the connection that made it closes, so a process that dies
// never leaves the pointer hidden. While the pointer is hidden, screen captures leave the cursor
// out of their pictures (isHidden()).
// Thread: any; one lock guards the count and the connection.

#include <memory>

namespace qv::platform {

class CursorHiding {
public:
    // One hide; releasing it (destroying the token) shows the pointer once no other token is
    // left.
    class Token {
    public:
        ~Token();
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;

    private:
        friend class CursorHiding;
        Token() = default;
    };

    CursorHiding() = delete;

    // Hides the pointer (the first token asks the server); none, with a warning, when the X
    // server can't be reached or refuses.
    static std::unique_ptr<Token> hide();
    // Whether a token of this process keeps the pointer hidden now.
    static bool isHidden();
    // Tokens handed out and not yet released.
    static int hideCount();
};

} // namespace qv::platform
