// The view's key table: which command each key asks for with which modifiers and focus, and
// the held-key rule.
#include "view/viewKeys.h"

#include <gtest/gtest.h>

using namespace voluscope;

namespace {

// Feeds each row's `press` to a new TViewKeys and compares the command and tag key that come back
// with the other two members; `name` just labels a failure. The second test instead keeps one
// TViewKeys over several presses, because the held-key rule depends on what the object remembers
// between keyDown and keyUp.
struct KeyCase {
    const char* name;
    TKeyPress press;
    TViewCommand command;
    // The digit for a tag command and 0 in every other row, clearing the tags included.
    int tagKey;
};

// The braces hand the values over by position, so the parameter order has to match TKeyPress. Two
// flags swapped by mistake would still compile and test a different press.
TKeyPress key(TViewKey which, bool ctrl = false, bool shift = false, bool alt = false,
              bool inFilter = false) {
    return {which, ctrl, shift, alt, inFilter};
}

} // namespace

TEST(ViewKeys, EachKeyAsksForItsCommand) {
    using K = TViewKey;
    using C = TViewCommand;
    const KeyCase cases[] = {
        {"Ctrl+minus", key(K::minus, true), C::lessDetail, 0},
        {"Ctrl+plus", key(K::plus, true), C::moreDetail, 0},
        {"Ctrl+N", key(K::letterN, true), C::newView, 0},
        {"Ctrl+F", key(K::letterF, true), C::toggleFreeSpace, 0},
        {"Ctrl+U", key(K::letterU, true), C::toggleUnknownSpace, 0},
        {"Ctrl+T", key(K::letterT, true), C::toggleStyle, 0},
        {"Ctrl+Home", key(K::home, true), C::goHome, 0},
        {"Ctrl+Shift+F is nothing", key(K::letterF, true, true), C::none, 0},
        {"bare F is nothing (it types in the filter box)", key(K::letterF), C::none, 0},
        {"2 tags", key(K::digit2), C::tag, 2},
        {"0 clears", key(K::digit0), C::clearTags, 0},
        {"1 in the filter box types", key(K::digit1, false, false, false, true), C::none, 0},
        {"Ctrl+1 in the filter box tags", key(K::digit1, true, false, false, true), C::tag, 1},
        {"Shift+3 is no tag", key(K::digit3, false, true), C::none, 0},
        {"Backspace goes back", key(K::backspace), C::goBack, 0},
        {"Shift+Backspace goes forward", key(K::backspace, false, true), C::goForward, 0},
        {"Backspace in the filter box edits", key(K::backspace, false, false, false, true), C::none, 0},
        {"browser Back anywhere", key(K::browserBack, false, false, false, true), C::goBack, 0},
        {"browser Forward", key(K::browserForward), C::goForward, 0},
        {"browser Home", key(K::browserHome), C::goHome, 0},
        {"Up with any modifier", key(K::up, true, true), C::goParent, 0},
        {"Up in the filter box", key(K::up, false, false, false, true), C::goParent, 0},
        {"Alt+Up", key(K::up, false, false, true), C::goParent, 0},
        {"Alt+Left", key(K::left, false, false, true), C::goBack, 0},
        {"Alt+Right", key(K::right, false, false, true), C::goForward, 0},
        {"Alt+Home", key(K::home, false, false, true), C::goHome, 0},
        {"bare Left moves the caret", key(K::left), C::none, 0},
        {"F5", key(K::f5), C::masterScan, 0},
        {"a modifier alone", key(K::modifier, true), C::none, 0},
    };
    for (const KeyCase& c : cases) {
        // No row calls keyUp. A shared object would carry a held key into the next row, where the
        // held-key rule could change the result.
        TViewKeys keys;
        const TKeyResult result = keys.keyDown(c.press);
        EXPECT_EQ(result.command, c.command) << c.name;
        EXPECT_EQ(result.tagKey, c.tagKey) << c.name;
    }
}

TEST(ViewKeys, AHeldKeyActsOnceAndModifiersDoNotCountAsHeld) {
    TViewKeys keys;
    // In a real Ctrl+plus the Ctrl press arrives first. If it counted as held, the plus after it
    // could be taken for a repeat.
    EXPECT_EQ(keys.keyDown(key(TViewKey::modifier, true)).command, TViewCommand::none);
    EXPECT_FALSE(keys.isKeyHeld());
    EXPECT_EQ(keys.keyDown(key(TViewKey::plus, true)).command, TViewCommand::moreDetail);
    // The repeats of a held key are swallowed, ordinary typing is not.
    EXPECT_EQ(keys.keyDown(key(TViewKey::plus, true)).command, TViewCommand::ignored);
    EXPECT_EQ(keys.keyDown(key(TViewKey::plus, true)).command, TViewCommand::ignored);
    // Plus is still down here, yet a key without a command gives `none`, not `ignored`.
    EXPECT_EQ(keys.keyDown(key(TViewKey::other)).command, TViewCommand::none);
    // keyUp names no key: one call ends the held state, and the same press acts again.
    keys.keyUp();
    EXPECT_EQ(keys.keyDown(key(TViewKey::plus, true)).command, TViewCommand::moreDetail);
}
