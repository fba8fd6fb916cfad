// The user interface's modules install their links at open and clear them at
// close, so the world and the session reach them only while they are open.
#include <gtest/gtest.h>

#include "multiplayer/menulink.h"
#include "presentation/uilink.h"
#include "ui/computer/computer.h"
#include "ui/menu/keyinterface.h"

TEST(UiLinks, TheMapComputerTakesThePlayersFlagOnlyWhileOpen) {
    Computer_Open();
    Computer_SetEnabled(0);
    EXPECT_EQ(Computer_GetEnabled(), 0);
    Computer_SetEnabled(1);
    Computer_Close();
    Computer_SetEnabled(0);
    EXPECT_EQ(Computer_GetEnabled(), 1);
}

TEST(UiLinks, TheChatReadsTheTypedKeysThroughTheRingOnceItOpened) {
    KeyInterface_Open();
    KeyInterface_AddKeyToBuffer('a');
    KeyInterface_AddKeyToBuffer('b');
    EXPECT_EQ(KeyInterface_GetAsciiCode(), 'a');
    KeyInterface_Close();  // pending keys stay readable
    EXPECT_EQ(KeyInterface_GetAsciiCode(), 'b');
    EXPECT_EQ(KeyInterface_GetAsciiCode(), 0);
}
