// The keyboard of a view without widgets: which command a key press asks for, given the
// modifiers and whether the filter box has the keyboard focus, and the held-key rule (a key
// held down acts once). The window maps its key events onto TViewKey and carries out the
// command through the main window's actions (only when they are enabled) or the view core.
#pragma once

namespace voluscope {

enum class TViewKey {
    other,
    modifier, // Shift, Ctrl or Alt alone
    digit0,
    digit1,
    digit2,
    digit3,
    digit4,
    minus,
    plus,
    letterN,
    letterF,
    letterU,
    letterT,
    home,
    backspace,
    up,
    left,
    right,
    f5,
    browserBack,
    browserForward,
    browserHome,
};

struct TKeyPress {
    TViewKey key = TViewKey::other;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool filterHasFocus = false;
};

enum class TViewCommand {
    none,    // not a key of the view: the focused control gets it
    ignored, // a key of the view that does nothing now (held, or a modifier alone): swallowed
    lessDetail,
    moreDetail,
    newView,
    toggleFreeSpace,
    toggleUnknownSpace,
    toggleStyle,
    goHome,
    goBack,
    goForward,
    goParent,
    masterScan,
    tag,       // tag the hovered element with TKeyResult::tagKey (1..4)
    clearTags, // key 0: clear the tags below the focus
};

struct TKeyResult {
    TViewCommand command = TViewCommand::none;
    int tagKey = 0;
};

class TViewKeys {
public:
    // What a key going down asks for. The first key down is taken; later ones are ignored
    // until a key goes up (keyUp). Modifiers alone never count as held keys.
    TKeyResult keyDown(const TKeyPress& press);
    void keyUp() { keyHeld_ = false; }
    bool isKeyHeld() const { return keyHeld_; }

private:
    bool keyHeld_ = false;
};

} // namespace voluscope
