/*
 * Builds the "Info" setup page over a copy of the panel settings. Each item points either at a
 * field of values_ or at one bool in visible_, so edits change only that copy until the caller
 * takes Values().
 */
#include "view/InfoSetupPage.hpp"

#include "platform/KeyCodes.hpp"

namespace trelvo {

CInfoSetupPage::CInfoSetupPage(const PanelSet& panels) : ui::CSKPropPage("Info"), values_(InfoPageFrom(panels)) {
    using ui::PropKind;
    // A heading row holds no value, hence the empty monostate.
    AddItem("Parameter:", PropKind::Heading, std::monostate{});
    AddItem("Value Color", PropKind::Colour, &values_.valueColour);
    AddItem("Caption Color", PropKind::Colour, &values_.captionColour);
    AddItem("Background Color", PropKind::Colour, &values_.backgroundColour);
    AddItem("Border Color", PropKind::Colour, &values_.borderColour);
    AddItem("Transparent", PropKind::CheckBox, &values_.transparent);
    AddItem("Moveable", PropKind::CheckBox, &values_.moveable);
    AddItem("Snap", PropKind::CheckBox, &values_.snap);
    // The property item limits the width, like the height below, to 0..100 pixels.
    AddItem("Width", PropKind::Integer, &values_.width, "Pixel", 0, 100);
    AddItem("Height", PropKind::Integer, &values_.height, "Pixel", 0, 100);
    AddItem("Reset", PropKind::CheckBox, &values_.reset);
    AddItem("Values to show:", PropKind::Heading, std::monostate{});
    const std::vector<std::string> labels = InfoPageValueLabels(panels);
    for (size_t i = 0; i < labels.size(); ++i) {
        // A label beyond the stored visibility list starts unchecked rather than reading past the
        // list's end.
        visible_.push_back(i < values_.visible.size() && values_.visible[i]);
        // push_back on a deque keeps earlier elements at their addresses, so the pointer each
        // earlier item holds stays valid as later boxes are added.
        AddItem(labels[i], PropKind::CheckBox, &visible_.back());
    }
    // The first row that takes a value, not the heading.
    SetCurrentRow(1);
}

InfoPageValues CInfoSetupPage::Values() const {
    InfoPageValues v = values_;
    // The deque's bools are copied back into the vector form InfoPageValues carries; the rest of
    // the copy is returned as edited.
    v.visible.assign(visible_.begin(), visible_.end());
    return v;
}

bool CInfoSetupPage::HandleKey(int key) {
    // An open edit is left to the base class, so Escape while editing ends the edit and not the
    // page.
    if (!Editing() && (RightKeyIndex(key) == 6 || key == platform::vk::kEscape)) {
        cancelled_ = true;
        return false;  // the page set closes; the caller sees Cancelled()
    }
    return CSKPropPage::HandleKey(key);
}

void CInfoSetupPage::DrawSoftKeys(ui::Canvas& canvas, const std::vector<ui::Rect>& cells) {
    DrawKeyColumn(canvas, cells, {"Up", "Down", "Menu", "", "", "Cancel", "Return"});
}

}  // namespace trelvo
