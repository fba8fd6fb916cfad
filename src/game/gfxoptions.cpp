/*
 * Bridges the graphics options to the script layer and the options file. Menu scripts call the
 * exported functions to edit the active options record, the active profile's graphics block, or
 * the profile currently being read from the options file. GfxOptions_WriteGraphicOptions writes a
 * profile back as script calls to those same functions, using the constant names registered here.
 * Reading that file back therefore replays the calls, and its final line copies the rebuilt values
 * into that profile. GfxOptions_Open must run before any script uses these symbols, and
 * GfxOptions_Close removes them again.
 */
#include "game/gfxoptions.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/pc_real.h"
#include "game/config.h"
#include "script/symbol.h"
#include "ui/widgets/listbox.h"

namespace {

// Indexed by detail level 0..3, and each entry is the name of a constant in kConstants with that
// same value. A written level therefore reads back as the same number.
const char* const GfxOptions_apzDetail[] = {"GFXOPTIONS_DETAIL_HIGH", "GFXOPTIONS_DETAIL_MEDIUM",
                                            "GFXOPTIONS_DETAIL_LOW", "GFXOPTIONS_DETAIL_CUSTOM"};
const char* const GfxOptions_apzTextureDetail[] = {"GFXOPTIONS_TEXTUREDETAIL_HIGH", "GFXOPTIONS_TEXTUREDETAIL_LOW",
                                                   "GFXOPTIONS_TEXTUREDETAIL_ULTRALOW"};

// One named script constant and its integer value.
struct Constant {
    const char* zName;
    int32_t nValue;
};
// Several groups reuse the values 0..3. The value a name yields depends only on its own entry, not
// on its position in the table.
const Constant kConstants[] = {
    {"DIRECT3DRENDER_FILTERINGTYPE_BILINEAR", 0},
    {"DIRECT3DRENDER_FILTERINGTYPE_TRILINEAR", 1},
    {"DIRECT3DRENDER_FILTERINGTYPE_ANISOTROPIC", 2},
    {"GFXOPTIONS_ANTIALIASING_DISABLED", 0},
    {"GFXOPTIONS_ANTIALIASING_X2", 1},
    {"GFXOPTIONS_ANTIALIASING_X4", 2},
    {"GFXOPTIONS_ANTIALIASING_X6", 3},
    {"WATERRENDER_QUALITY_NORMAL", 0},
    {"WATERRENDER_QUALITY_HIGH", 1},
    {"WATERRENDER_QUALITY_HIGHEST", 2},
    {"GFXOPTIONS_DETAIL_HIGH", 0},
    {"GFXOPTIONS_DETAIL_MEDIUM", 1},
    {"GFXOPTIONS_DETAIL_LOW", 2},
    {"GFXOPTIONS_DETAIL_CUSTOM", 3},
    {"GFXOPTIONS_TEXTUREDETAIL_HIGH", 0},
    {"GFXOPTIONS_TEXTUREDETAIL_LOW", 1},
    {"GFXOPTIONS_TEXTUREDETAIL_ULTRALOW", 2},
};

// Clamp(7, 0, 3) gives 3 and Clamp(-1, 0, 3) gives 0.
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Clamps to 0..1 before narrowing to float: 1.4 gives 1.0f and -0.2 gives 0.0f.
float ClampReal(double v) { return static_cast<float>(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v); }
ScriptValue Zero() { return ScriptValue_Int(0); }
// Every edit below goes through this, so it always reaches whichever record is active at the time
// of the call.
GfxOptions& Current() { return *GfxOptions_GetActiveGfxOptions(); }
int32_t ArgInt(ScriptArgs* args) { return Script_EvalArgInt(args, 0); }
double ArgReal(ScriptArgs* args) { return Script_EvalArgFloat(args, 0); }

// The flags of the current values, by their index in the record.
int32_t* Flag(int32_t index) {
    // The pointer array is rebuilt on each call from the active record, so a change of active
    // record is followed. The index is not range-checked; only the template instantiations 0..5 in
    // kFunctions pass it.
    GfxOptions& o = Current();
    // This order fixes the meaning of IsFlag/SetFlag<N>: 0 stencil shadows, 1 texture compression,
    // 2 high-quality forests, 3 wind on forests, 4 lens flares, 5 bullet hit effects.
    int32_t* const flags[] = {&o.isStencilShadows, &o.isTextureCompression, &o.isHighQualityForests,
                              &o.isWindOnForests,  &o.isLensFlares,         &o.isBulletHitEffects};
    return flags[index];
}

// Reads the flag's stored value unchanged.
template <int Index>
ScriptValue IsFlag(ScriptContext, ScriptArgs*) {
    return ScriptValue_Int(*Flag(Index));
}
// Any nonzero argument is stored as 1, so the flags only ever hold 0 or 1 through this path.
template <int Index>
ScriptValue SetFlag(ScriptContext, ScriptArgs* args) {
    *Flag(Index) = ArgInt(args) != 0 ? 1 : 0;
    return Zero();
}

// Each item's data is its index, so the chosen item maps straight onto a constant value. For
// example, "Low Detail" gets 2, which is GFXOPTIONS_DETAIL_LOW.
void AddLocalised(const char* const* keys, int32_t count) {
    for (int32_t i = 0; i < count; ++i) ListBox_AddItem(Config_GetLocalizedString(keys[i]), i);
}

// Yields 1 only at level 3 and 0 for the three presets.
ScriptValue IsCustomDetail(ScriptContext, ScriptArgs*) {
    return ScriptValue_Int(GfxOptions_GetDetailLevel() == GFXOPTIONS_DETAIL_CUSTOM ? 1 : 0);
}
// Passes force, so the active profile receives the current values even at a preset level.
ScriptValue ApplyCurrentOptions(ScriptContext, ScriptArgs*) {
    GfxOptions_ApplyCurrentOptionsToPlayerProfile(Config_GetActivePlayerProfile(), 1);
    return Zero();
}
// Issued as the last line of a written profile. It copies the values rebuilt by the preceding
// lines into the profile being read; with no such profile, nothing happens.
ScriptValue ApplyCurrentOptionsToLastPlayerProfile(ScriptContext, ScriptArgs*) {
    if (PlayerProfile* p = Config_GetPlayerProfileBeingProcessed()) GfxOptions_ApplyCurrentOptionsToPlayerProfile(p, 1);
    return Zero();
}
// Makes the active profile's stored level and values current again, discarding unsaved menu edits.
ScriptValue GetGfxOptionsFromActivePlayerProfile(ScriptContext, ScriptArgs*) {
    const PlayerProfile* p = Config_GetActivePlayerProfile();
    GfxOptions_SetActiveGfxOptions(p->tGraphics.eDetailLevel, &p->tGraphics.tGfxOptions);
    return Zero();
}
ScriptValue FillDetailLevelListBox(ScriptContext, ScriptArgs*) {
    const char* const keys[] = {"High Detail", "Medium Detail", "Low Detail", "Custom Detail"};
    AddLocalised(keys, 4);
    return Zero();
}
// The level is clamped to 0..3 and combined with the values stored in the active profile, not with
// the current edits.
ScriptValue SetDetailLevelFromScript(ScriptContext, ScriptArgs* args) {
    const int32_t level = Clamp(ArgInt(args), 0, GFXOPTIONS_DETAIL_CUSTOM);
    GfxOptions_SetActiveGfxOptions(level, &Config_GetActivePlayerProfile()->tGraphics.tGfxOptions);
    return Zero();
}
// Passes the number unclamped; this is the call the options file issues for the detail level.
ScriptValue SetDetailLevelFromConfigFile(ScriptContext, ScriptArgs* args) {
    GfxOptions_SetDetailLevel(ArgInt(args));
    return Zero();
}
ScriptValue GetDetailLevelFromScript(ScriptContext, ScriptArgs*) {
    return ScriptValue_Int(GfxOptions_GetDetailLevel());
}
ScriptValue FillTextureDetailListBox(ScriptContext, ScriptArgs*) {
    const char* const keys[] = {"High Texture Detail", "Low Texture Detail", "Ultra Low Texture Detail"};
    AddLocalised(keys, 3);
    return Zero();
}
// Stored without a range check. When written, GfxOptions_GetTextureDetailName clamps the value to
// 0..2.
ScriptValue SetTextureDetailFromScript(ScriptContext, ScriptArgs* args) {
    Current().eTextureDetail = ArgInt(args);
    return Zero();
}
ScriptValue GetTextureDetailFromScript(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Current().eTextureDetail); }
// Stores the inverse of the bias: 0.25 gives 0.75. This is not clamped, but GetModelDetail clamps
// on read, so a bias of -0.5 stores 1.5 and reads back as 1.0.
ScriptValue SetLODBias(ScriptContext, ScriptArgs* args) {
    Current().fModelDetail = static_cast<float>(1.0 - ArgReal(args));
    return Zero();
}
ScriptValue SetModelDetail(ScriptContext, ScriptArgs* args) {
    Current().fModelDetail = static_cast<float>(ArgReal(args));
    return Zero();
}
ScriptValue GetModelDetail(ScriptContext, ScriptArgs*) { return ScriptValue_Real(ClampReal(Current().fModelDetail)); }
// The list gets one item, whose index 0 matches WATERRENDER_QUALITY_NORMAL.
ScriptValue FillWaterQualityLevelListBox(ScriptContext, ScriptArgs*) {
    const char* const keys[] = {"Normal Water Quality"};
    AddLocalised(keys, 1);
    return Zero();
}
ScriptValue SetWaterQualityLevel(ScriptContext, ScriptArgs* args) {
    Current().eWaterQuality = ArgInt(args);
    return Zero();
}
ScriptValue GetWaterQualityLevel(ScriptContext, ScriptArgs*) { return ScriptValue_Int(Current().eWaterQuality); }
ScriptValue GetTerrainDetailLevel(ScriptContext, ScriptArgs*) { return ScriptValue_Real(Current().fTerrainDetail); }
// Clamped on write, unlike model detail, so the stored value always lies in 0..1.
ScriptValue SetTerrainDetailLevel(ScriptContext, ScriptArgs* args) {
    Current().fTerrainDetail = ClampReal(ArgReal(args));
    return Zero();
}
ScriptValue FillAntialiasingModeListBox(ScriptContext, ScriptArgs*) {
    const char* const keys[] = {"Antialiasing Disabled", "Antialiasing x 2", "Antialiasing x 4", "Antialiasing x 6"};
    AddLocalised(keys, 4);
    return Zero();
}
// Antialiasing and filtering live in the active profile's graphics block, not in the options
// record, so they bypass Current().
ScriptValue GetAntialiasingMode(ScriptContext, ScriptArgs*) {
    return ScriptValue_Int(Config_GetActivePlayerProfile()->tGraphics.eAntialiasingMode);
}
ScriptValue SetAntialiasingMode(ScriptContext, ScriptArgs* args) {
    Config_GetActivePlayerProfile()->tGraphics.eAntialiasingMode = ArgInt(args);
    return Zero();
}
// Used while the options file is read; the argument is evaluated even when no profile is being
// processed, and is then dropped.
ScriptValue ConfigSetAntialiasingMode(ScriptContext, ScriptArgs* args) {
    const int32_t mode = ArgInt(args);
    if (PlayerProfile* p = Config_GetPlayerProfileBeingProcessed()) p->tGraphics.eAntialiasingMode = mode;
    return Zero();
}
// The list gets one item, whose index 0 matches DIRECT3DRENDER_FILTERINGTYPE_BILINEAR.
ScriptValue FillTextureFilteringModeListBox(ScriptContext, ScriptArgs*) {
    const char* const keys[] = {"Bilinear Filtering"};
    AddLocalised(keys, 1);
    return Zero();
}
ScriptValue GetTextureFilteringMode(ScriptContext, ScriptArgs*) {
    return ScriptValue_Int(Config_GetActivePlayerProfile()->tGraphics.eTextureFilteringMode);
}
ScriptValue SetTextureFilteringMode(ScriptContext, ScriptArgs* args) {
    Config_GetActivePlayerProfile()->tGraphics.eTextureFilteringMode = ArgInt(args);
    return Zero();
}
ScriptValue ConfigSetTextureFilteringMode(ScriptContext, ScriptArgs* args) {
    const int32_t mode = ArgInt(args);
    if (PlayerProfile* p = Config_GetPlayerProfileBeingProcessed()) p->tGraphics.eTextureFilteringMode = mode;
    return Zero();
}

// Each entry gives the script name, the handler and its argument count. Setters take one argument
// and getters, fills and applies take none.
const ScriptExport kFunctions[] = {
    {"GfxOptions_IsCustomDetail", IsCustomDetail, 0},
    {"GfxOptions_ApplyCurrentOptions", ApplyCurrentOptions, 0},
    {"GfxOptions_ApplyCurrentOptionsToLastPlayerProfile", ApplyCurrentOptionsToLastPlayerProfile, 0},
    {"GfxOptions_GetGfxOptionsFromActivePlayerProfile", GetGfxOptionsFromActivePlayerProfile, 0},
    {"GfxOptions_IsStencilShadows", IsFlag<0>, 0},
    {"GfxOptions_SetStencilShadows", SetFlag<0>, 1},
    {"GfxOptions_IsTextureCompression", IsFlag<1>, 0},
    {"GfxOptions_SetTextureCompression", SetFlag<1>, 1},
    {"GfxOptions_IsHighQualityForests", IsFlag<2>, 0},
    {"GfxOptions_SetHighQualityForests", SetFlag<2>, 1},
    {"GfxOptions_IsWindOnForests", IsFlag<3>, 0},
    {"GfxOptions_SetWindOnForests", SetFlag<3>, 1},
    {"GfxOptions_IsLensFlares", IsFlag<4>, 0},
    {"GfxOptions_SetLensFlares", SetFlag<4>, 1},
    {"GfxOptions_IsBulletHitEffects", IsFlag<5>, 0},
    {"GfxOptions_SetBulletHitEffects", SetFlag<5>, 1},
    {"GfxOptions_FillDetailLevelListBox", FillDetailLevelListBox, 0},
    {"GfxOptions_SetDetailLevelFromScript", SetDetailLevelFromScript, 1},
    {"GfxOptions_SetDetailLevelFromConfigFile", SetDetailLevelFromConfigFile, 1},
    {"GfxOptions_GetDetailLevelFromScript", GetDetailLevelFromScript, 0},
    {"GfxOptions_FillTextureDetailListBox", FillTextureDetailListBox, 0},
    {"GfxOptions_SetTextureDetailFromScript", SetTextureDetailFromScript, 1},
    {"GfxOptions_GetTextureDetailFromScript", GetTextureDetailFromScript, 0},
    {"GfxOptions_SetLODBias", SetLODBias, 1},
    {"GfxOptions_SetModelDetail", SetModelDetail, 1},
    {"GfxOptions_GetModelDetail", GetModelDetail, 0},
    {"GfxOptions_FillWaterQualityLevelListBox", FillWaterQualityLevelListBox, 0},
    {"GfxOptions_SetWaterQualityLevel", SetWaterQualityLevel, 1},
    {"GfxOptions_GetWaterQualityLevel", GetWaterQualityLevel, 0},
    {"GfxOptions_GetTerrainDetailLevel", GetTerrainDetailLevel, 0},
    {"GfxOptions_SetTerrainDetailLevel", SetTerrainDetailLevel, 1},
    {"GfxOptions_FillAntialiasingModeListBox", FillAntialiasingModeListBox, 0},
    {"GfxOptions_GetAntialiasingMode", GetAntialiasingMode, 0},
    {"GfxOptions_SetAntialiasingMode", SetAntialiasingMode, 1},
    {"GfxOptions_ConfigSetAntialiasingMode", ConfigSetAntialiasingMode, 1},
    {"GfxOptions_FillTextureFilteringModeListBox", FillTextureFilteringModeListBox, 0},
    {"GfxOptions_GetTextureFilteringMode", GetTextureFilteringMode, 0},
    {"GfxOptions_SetTextureFilteringMode", SetTextureFilteringMode, 1},
    {"GfxOptions_ConfigSetTextureFilteringMode", ConfigSetTextureFilteringMode, 1},
};
// Keeps the counts stated in the header in step with the tables.
static_assert(sizeof kFunctions / sizeof kFunctions[0] == 39);
static_assert(sizeof kConstants / sizeof kConstants[0] == 17);

// Formats one line under round-to-nearest (reals must read back as written)
// and writes it; false when it did not fit or the write failed.
int32_t g_nWritten = 0;

// Takes printf-style arguments after the file.
bool WriteLine(File* file, const char* format, ...) LDEBUG_PRINTF(2, 3);
bool WriteLine(File* file, const char* format, ...) {
    // A formatted line of 512 characters or more is refused rather than truncated.
    char line[512];
    va_list args;
    va_start(args, format);
    int n;
    {
        // The scope ends before va_end, so only the formatting runs under nearest rounding.
        const Real_NearestRoundingScope nearest;
        n = std::vsnprintf(line, sizeof line, format, args);
    }
    va_end(args);
    // vsnprintf returns the length it needed, so n >= 512 means the line was cut. File_Write must
    // return 1 for success, and only n bytes are written, never the terminator.
    if (n < 0 || n >= static_cast<int>(sizeof line) || File_Write(file, line, n) != 1) return false;
    g_nWritten += n;
    return true;
}

// Written flags read back through SetFlag, which turns any nonzero value into 1.
const char* Bool(int32_t flag) { return flag ? "TRUE" : "FALSE"; }

}  // namespace

void GfxOptions_Open() {
    GfxOptions_SetActiveGfxOptions(GFXOPTIONS_DETAIL_HIGH, nullptr);
    // Functions are registered before constants; Close removes them in the reverse order.
    for (const ScriptExport& f : kFunctions) Script_RegisterFunction(f.zName, f.pf, 0, f.nArgs);
    for (const Constant& c : kConstants) Script_RegisterConst(c.zName, c.nValue);
}

void GfxOptions_Close() {
    for (const Constant& c : kConstants) Script_RemoveSymbol(c.zName);
    for (const ScriptExport& f : kFunctions) Script_RemoveSymbol(f.zName);
}

// A null profile is ignored. The level is always copied, but the values only at the custom level
// or with force, so a preset level leaves the profile's own custom values intact.
void GfxOptions_ApplyCurrentOptionsToPlayerProfile(PlayerProfile* profile, int32_t force) {
    if (!profile) return;
    profile->tGraphics.eDetailLevel = GfxOptions_GetDetailLevel();
    if (GfxOptions_GetDetailLevel() == GFXOPTIONS_DETAIL_CUSTOM || force)
        profile->tGraphics.tGfxOptions = *GfxOptions_GetActiveGfxOptions();
}

// Level 0 is recorded, but the stored values are preset 3's, so they are what a later switch to
// custom starts from.
void GfxOptions_SetDefaultOptionsForPlayerProfile(PlayerProfile* profile) {
    if (!profile) return;
    profile->tGraphics.eDetailLevel = GFXOPTIONS_DETAIL_HIGH;
    profile->tGraphics.tGfxOptions = GfxOptions_atDefaultOptions[GFXOPTIONS_DETAIL_CUSTOM];
}

// The profile must not be null. The counter is reset here, so the result counts only this
// profile's lines.
int32_t GfxOptions_WriteGraphicOptions(File* file, const PlayerProfile* profile) {
    const ConfigGraphicOptions& g = profile->tGraphics;
    const GfxOptions& o = g.tGfxOptions;
    g_nWritten = 0;
    // Each later write runs only while every earlier one succeeded, so a failure stops at the
    // first bad line and yields -1.
    bool ok = WriteLine(file, "GfxOptions_SetDetailLevelFromConfigFile(%s);\r\n", GfxOptions_GetDetailName(g.eDetailLevel));
    ok = ok && WriteLine(file, "GfxOptions_SetTextureDetailFromScript(%s);\r\n",
                         GfxOptions_GetTextureDetailName(o.eTextureDetail));
    // Two decimals: a model detail of 0.5 writes "GfxOptions_SetModelDetail(0.50);\r\n", 34 bytes
    // added to the count.
    ok = ok && WriteLine(file, "GfxOptions_SetModelDetail(%.02f);\r\n", static_cast<double>(o.fModelDetail));
    ok = ok && WriteLine(file, "GfxOptions_SetStencilShadows(%s);\r\n", Bool(o.isStencilShadows));
    ok = ok && WriteLine(file, "GfxOptions_SetTextureCompression(%s);\r\n", Bool(o.isTextureCompression));
    ok = ok && WriteLine(file, "GfxOptions_SetHighQualityForests(%s);\r\n", Bool(o.isHighQualityForests));
    ok = ok && WriteLine(file, "GfxOptions_SetWindOnForests(%s);\r\n", Bool(o.isWindOnForests));
    ok = ok && WriteLine(file, "GfxOptions_SetLensFlares(%s);\r\n", Bool(o.isLensFlares));
    ok = ok && WriteLine(file, "GfxOptions_SetBulletHitEffects(%s);\r\n", Bool(o.isBulletHitEffects));
    ok = ok && WriteLine(file, "GfxOptions_SetWaterQualityLevel(%s);\r\n", GfxOptions_GetWaterQualityLevelName(o.eWaterQuality));
    ok = ok && WriteLine(file, "GfxOptions_SetTerrainDetailLevel(%.02f);\r\n", static_cast<double>(o.fTerrainDetail));
    ok = ok && WriteLine(file, "GfxOptions_ConfigSetAntialiasingMode(%s);\r\n",
                         GfxOptions_GetAntialiasingModeName(g.eAntialiasingMode));
    ok = ok && WriteLine(file, "GfxOptions_ConfigSetTextureFilteringMode(%s);\r\n",
                         GfxOptions_GetTextureFilteringModeName(g.eTextureFilteringMode));
    // Must stay last, because it commits the values set by the lines above into the profile being
    // read.
    ok = ok && WriteLine(file, "GfxOptions_ApplyCurrentOptionsToLastPlayerProfile();\r\n");
    return ok ? g_nWritten : -1;
}

// The level is clamped into the table: -1 gives the HIGH name and 9 the CUSTOM name.
const char* GfxOptions_GetDetailName(int32_t level) { return GfxOptions_apzDetail[Clamp(level, 0, 3)]; }
const char* GfxOptions_GetTextureDetailName(int32_t detail) { return GfxOptions_apzTextureDetail[Clamp(detail, 0, 2)]; }

// Any value other than 0 or 1 is named HIGHEST: 5 writes HIGHEST, which reads back as 2.
const char* GfxOptions_GetWaterQualityLevelName(int32_t level) {
    if (level == 0) return "WATERRENDER_QUALITY_NORMAL";
    if (level == 1) return "WATERRENDER_QUALITY_HIGH";
    return "WATERRENDER_QUALITY_HIGHEST";
}

// Any value other than 1 or 2 falls back to bilinear, the 0 constant.
const char* GfxOptions_GetTextureFilteringModeName(int32_t mode) {
    if (mode == 1) return "DIRECT3DRENDER_FILTERINGTYPE_TRILINEAR";
    if (mode == 2) return "DIRECT3DRENDER_FILTERINGTYPE_ANISOTROPIC";
    return "DIRECT3DRENDER_FILTERINGTYPE_BILINEAR";
}

// Values outside 1..3 are written as disabled, so they read back as 0.
const char* GfxOptions_GetAntialiasingModeName(int32_t mode) {
    if (mode == 1) return "GFXOPTIONS_ANTIALIASING_X2";
    if (mode == 2) return "GFXOPTIONS_ANTIALIASING_X4";
    if (mode == 3) return "GFXOPTIONS_ANTIALIASING_X6";
    return "GFXOPTIONS_ANTIALIASING_DISABLED";
}
