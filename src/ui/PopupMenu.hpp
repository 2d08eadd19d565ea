#pragma once
// A menu bar of our own as a pop-up: a touch screen has no desktop menu bar, so the program's
// main menu is drawn by the toolkit over the main window. A row of titles along the top, the
// items of the chosen title below (in columns when they do not fit), check marks and greyed
// items. A tap on an item chooses it; the "Cancel" key at the end of the titles, Escape or F10
// close it.
#include "ui/Toolkit.hpp"

#include "platform/Window.hpp"

#include <string>
#include <vector>

namespace trelvo::ui {

struct MenuItem {
    std::string text;
    int command = 0;
    bool enabled = true;
    bool checked = false;
    bool separator = false;  // a line, not an item
};

struct MenuPopup {
    std::string title;
    std::vector<MenuItem> items;
};

class MenuWindow final : public platform::Window {
public:
    MenuWindow(std::vector<MenuPopup> popups, int openPopup, const Toolkit& toolkit);

    void OnPaint(Canvas& canvas) override;
    void OnPointerDown(Point p) override;
    void OnPointerUp(Point p) override;
    void OnKeyDown(int virtualKey) override;
    void OnClose() override;

    int OpenPopup() const { return open_; }
    int Highlighted() const { return highlighted_; }
    // Screen rectangles as last painted (tests tap them); the title after the last popup is
    // the close key.
    Rect TitleRect(int popup) const;
    Rect ItemRect(int item) const;

private:
    void Layout();
    void Choose(int item);
    void MoveHighlight(int direction);

    std::vector<MenuPopup> popups_;
    const Toolkit& toolkit_;
    int open_ = 0;
    int highlighted_ = -1;
    int pressedItem_ = -1;
    std::vector<Rect> titleRects_;
    std::vector<Rect> itemRects_;
    int rowHeight_ = 0;
    int titleHeight_ = 0;
};

// Shows the menu modally over the main window: the command chosen, or 0 (closed, or no screen).
int RunMenu(const std::vector<MenuPopup>& popups, int openPopup = 0);

// True while the main menu is open.
bool MenuIsOpen();

}  // namespace trelvo::ui
