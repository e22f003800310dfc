// The view's key table: Ctrl shortcuts, tag digits, back and forward, home and parent, and
// the Linux desktop's navigation keys.
#include "view/viewKeys.h"

namespace voluscope {

namespace {

// Returns -1 for a key that is not a digit, because 0 is a digit of its own that keyDown turns
// into clearTags.
int digitOf(TViewKey key) {
    switch (key) {
    case TViewKey::digit0:
        return 0;
    case TViewKey::digit1:
        return 1;
    case TViewKey::digit2:
        return 2;
    case TViewKey::digit3:
        return 3;
    case TViewKey::digit4:
        return 4;
    default:
        return -1;
    }
}

} // namespace

TKeyResult TViewKeys::keyDown(const TKeyPress& press) {
    // The Up arrow is a shortcut of the whole view, whatever the modifiers and the focus.
    if (press.key == TViewKey::up && !press.alt) {
        // Returning here neither reads nor sets keyHeld_, so each repeated key-down of a held Up
        // asks for the parent again, even while another key is held.
        return {TViewCommand::goParent};
    }
    if (press.key == TViewKey::modifier) {
        return {TViewCommand::none};
    }
    // While a key is held, every key with its own TViewKey value is swallowed, even a letter
    // without Ctrl; only keys mapped to other still reach the focused control.
    if (keyHeld_) {
        return {press.key == TViewKey::other ? TViewCommand::none : TViewCommand::ignored};
    }
    const bool ctrlOnly = press.ctrl && !press.shift && !press.alt;
    const bool altOnly = press.alt && !press.ctrl && !press.shift;
    const bool bare = !press.ctrl && !press.shift && !press.alt;
    TKeyResult result;
    if (ctrlOnly) {
        switch (press.key) {
        case TViewKey::minus:
            result.command = TViewCommand::lessDetail;
            break;
        case TViewKey::plus:
            result.command = TViewCommand::moreDetail;
            break;
        case TViewKey::letterN:
            result.command = TViewCommand::newView;
            break;
        case TViewKey::letterF:
            result.command = TViewCommand::toggleFreeSpace;
            break;
        case TViewKey::letterU:
            result.command = TViewCommand::toggleUnknownSpace;
            break;
        case TViewKey::letterT:
            result.command = TViewCommand::toggleStyle;
            break;
        case TViewKey::home:
            result.command = TViewCommand::goHome;
            break;
        default:
            break;
        }
    }
    // Digits tag outside the filter box, and with Ctrl everywhere.
    const int digit = digitOf(press.key);
    // Ctrl+2 in the filter box matches no case above and gives tag with tagKey 2; a plain 2 there
    // stays none, so the box receives it.
    if (result.command == TViewCommand::none && digit >= 0 && !press.shift && !press.alt &&
        (!press.filterHasFocus || press.ctrl)) {
        result.command = digit == 0 ? TViewCommand::clearTags : TViewCommand::tag;
        result.tagKey = digit;
    }
    // Runs only when nothing has matched yet: without this test the home case below would reset
    // the goHome of Ctrl+Home to none.
    if (result.command == TViewCommand::none) {
        switch (press.key) {
        case TViewKey::backspace:
            // With the focus in the filter box Backspace stays none, so it can edit the text
            // there.
            if (!press.filterHasFocus && bare) {
                result.command = TViewCommand::goBack;
            } else if (!press.filterHasFocus && press.shift && !press.ctrl && !press.alt) {
                result.command = TViewCommand::goForward;
            }
            break;
        case TViewKey::browserBack:
            result.command = TViewCommand::goBack;
            break;
        case TViewKey::browserForward:
            result.command = TViewCommand::goForward;
            break;
        case TViewKey::browserHome:
            result.command = TViewCommand::goHome;
            break;
        case TViewKey::left:
            result.command = altOnly ? TViewCommand::goBack : TViewCommand::none;
            break;
        case TViewKey::right:
            result.command = altOnly ? TViewCommand::goForward : TViewCommand::none;
            break;
        case TViewKey::home:
            result.command = altOnly ? TViewCommand::goHome : TViewCommand::none;
            break;
        case TViewKey::f5:
            result.command = bare ? TViewCommand::masterScan : TViewCommand::none;
            break;
        default:
            break;
        }
    }
    // Only Alt+Up gets this far. Unlike Up without Alt it has passed the held-key test and is
    // latched below, so it acts once per press.
    if (press.key == TViewKey::up && press.alt) {
        result.command = TViewCommand::goParent;
    }
    // Only a press that gave a command latches, so ordinary typing never blocks the next key.
    // After Ctrl+N, further N presses return ignored until keyUp.
    if (result.command != TViewCommand::none) {
        keyHeld_ = true;
    }
    return result;
}

} // namespace voluscope
