/*
 * Exercises the process-wide application context through its setters and getters. Flags stored as
 * single bytes keep only the low byte, sign-extended, while whole-word flags keep the value they
 * are given. Text fields are cut to their size minus one and terminated, and the session directory
 * is built under a LOCAL: prefix. The activation callback is kept until Close or Open.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/pc_appcontext.h"

namespace {

TEST(AppContext, DedicatedStateTurnsDrawingOff) {
    AppContext_SetDraw(1);
    EXPECT_EQ(AppContext_IsDraw(), 1);
    // A non-dedicated state leaves drawing on; a dedicated one turns it off.
    AppContext_SetServerDedicatedState(0);
    EXPECT_EQ(AppContext_IsDraw(), 1);
    AppContext_SetServerDedicatedState(1);
    EXPECT_EQ(AppContext_GetServerDedicatedState(), 1);
    EXPECT_EQ(AppContext_IsDraw(), 0);
    // The field holds the negation: any non-zero argument means drawing.
    AppContext_SetDraw(7);
    EXPECT_EQ(AppContext_IsDraw(), 1);
}

TEST(AppContext, SessionDirectoryIsBuiltUnderLocal) {
    struct Case {
        const char* dir;
        const char* expected;
    };
    // A slash is appended unless the text already ends in a slash, a backslash or a colon; empty
    // and null give the bare prefix.
    const Case cases[] = {
        {"", "LOCAL:"},           {"srv1", "LOCAL:srv1/"},      {"srv1/", "LOCAL:srv1/"},
        {"a\\b\\", "LOCAL:a\\b\\"}, {"DEV:", "LOCAL:DEV:"},       {"a/b", "LOCAL:a/b/"},
        {nullptr, "LOCAL:"},
    };
    for (const Case& c : cases) {
        AppContext_SetSessionDir(c.dir);
        EXPECT_STREQ(AppContext_GetSessionDir(), c.expected) << (c.dir ? c.dir : "(null)");
    }
    // Exactly filling the buffer: the closing slash still fits.
    const std::string full(252, 'x');
    AppContext_SetSessionDir(full.c_str());
    EXPECT_EQ(std::string(AppContext_GetSessionDir()), "LOCAL:" + full + "/");
    AppContext_SetSessionDir((full + "yz").c_str());
    EXPECT_EQ(std::string(AppContext_GetSessionDir()), "LOCAL:" + full + "/");
}

TEST(AppContext, ClientCmdJoinNeedsPortAndIP) {
    struct Case {
        int32_t port;
        const char* ip;
        int32_t join;
    };
    // Joining needs a positive port and a non-empty IP; a one-character host with port 1 is
    // enough.
    const Case cases[] = {
        {26001, "10.0.0.1", 1}, {1, "h", 1}, {0, "10.0.0.1", 0}, {-1, "10.0.0.1", 0}, {26001, "", 0},
    };
    for (const Case& c : cases) {
        AppContext_SetPort(c.port);
        AppContext_SetIP(c.ip);
        EXPECT_EQ(AppContext_IsClientCmdJoin(), c.join) << c.port << " " << c.ip;
    }
}

struct ActivationSeen {
    int32_t calls = 0;
    int32_t flag = -100;
    void* context = nullptr;
};

void OnActivated(int32_t isActive, void* context) {
    auto* seen = static_cast<ActivationSeen*>(context);
    ++seen->calls;
    seen->flag = isActive;
    seen->context = context;
}

TEST(AppContext, ActivationCallbackGetsTheNewFlagAndItsContext) {
    ActivationSeen seen;
    AppContext_Open();
    AppContext_SetActive(1);  // no callback yet
    AppContext_SetActivatedDeactivateCallback(OnActivated, &seen);
    AppContext_SetActive(0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.flag, 0);
    EXPECT_EQ(seen.context, &seen);
    // Only the low byte is kept, and the callback sees what was stored.
    AppContext_SetActive(0x100);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.flag, 0);
    EXPECT_EQ(AppContext_IsActive(), 0);
    // Close (and Open) forget the callback.
    AppContext_Close();
    AppContext_SetActive(1);
    // The count is still 2 because the callback was forgotten, yet the flag was stored.
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(AppContext_IsActive(), 1);
}

TEST(AppContext, ByteFlagsKeepTheLowByteSignExtended) {
    // 0x101 keeps 1, 0xFF read as a signed byte is −1, and 0x200 keeps 0.
    AppContext_SetUseQVMState(0x101);
    EXPECT_EQ(AppContext_IsQVMUsed(), 1);
    AppContext_SetUseQVMState(0xFF);
    EXPECT_EQ(AppContext_IsQVMUsed(), -1);
    AppContext_SetFullscreen(0x200);
    EXPECT_EQ(AppContext_IsFullscreen(), 0);
    // Whole-word flags keep the value as given.
    AppContext_SetUseQVMOnly(0x100);
    EXPECT_EQ(AppContext_IsQVMOnly(), 0x100);
}

TEST(AppContext, LightmapsAreUsedWhenUsedAndNotDisabled) {
    struct Case {
        int32_t used, disabled, result;
    };
    // Both plain and terrain lightmaps count as used only when used is set and disabled is not.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        AppContext_SetLightmapsUsed(c.used);
        AppContext_SetLightmapsDisabled(c.disabled);
        AppContext_SetTerrainLightmapsUsed(c.used);
        AppContext_SetTerrainLightmapsDisabled(c.disabled);
        EXPECT_EQ(AppContext_IsLightmapsUsed(), c.result);
        EXPECT_EQ(AppContext_IsTerrainLightmapsUsed(), c.result);
    }
}

TEST(AppContext, TextFieldsAreCutAndTerminated) {
    const std::string longText(200, 'q');
    AppContext_SetIP(longText.c_str());
    AppContext_SetPlayer(longText.c_str());
    AppContext_SetPassword(longText.c_str());
    AppContext_SetConfigFile(longText.c_str());
    // Each field keeps SIZE − 1 of the 200 characters, so its terminator fits.
    EXPECT_EQ(std::string(AppContext_GetIP()), longText.substr(0, APPCONTEXT_IP_SIZE - 1));
    EXPECT_EQ(std::string(AppContext_GetPlayer()), longText.substr(0, APPCONTEXT_PLAYER_SIZE - 1));
    EXPECT_EQ(std::string(AppContext_GetPassword()), longText.substr(0, APPCONTEXT_PASSWORD_SIZE - 1));
    EXPECT_EQ(std::string(AppContext_GetConfigFile()), longText.substr(0, APPCONTEXT_CONFIGFILE_SIZE - 1));
    // A null player reads back empty. The country is never set here, so it reads empty and is not
    // USA.
    AppContext_SetPlayer(nullptr);
    EXPECT_STREQ(AppContext_GetPlayer(), "");
    EXPECT_STREQ(AppContext_GetCountry(), "");
    EXPECT_EQ(AppContext_IsCountryUSA(), 0);
}

}  // namespace
