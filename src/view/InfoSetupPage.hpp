#pragma once
// The setup dialog's "Info" page on the page host: the panel colours and switches, the panel
// size, "Reset" and one check box per panel under "Values to show:". The page edits a copy; the
// caller applies Values() with ApplyInfoPage when the page set closed with "Return" and the page
// was not cancelled.
#include "ui/PageHost.hpp"
#include "view/PanelSet.hpp"

#include <deque>

namespace trelvo {

class CInfoSetupPage final : public ui::CSKPropPage {
public:
    explicit CInfoSetupPage(const PanelSet& panels);

    InfoPageValues Values() const;
    // Right key 6 ("Cancel") or Escape left the page: nothing is to be applied.
    bool Cancelled() const { return cancelled_; }

    bool HandleKey(int key) override;
    void DrawSoftKeys(ui::Canvas& canvas, const std::vector<ui::Rect>& cells) override;

private:
    InfoPageValues values_;
    // The check boxes need a bool each; std::vector<bool> has none to point at, and a deque
    // keeps the addresses the items hold.
    std::deque<bool> visible_;
    bool cancelled_ = false;
};

}  // namespace trelvo
