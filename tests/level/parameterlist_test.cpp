// Parameter lists and the parameter-type registry.
#include "level/parameterlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "level/level.h"
#include "params_fixture.h"

namespace {

// PrintA answers 1 and PrintB answers 2, and both count calls in g_calls. Tests can therefore tell
// which handler ran and whether any ran at all.
int32_t g_calls = 0;
int32_t PrintA(void*, void*) { return ++g_calls, 1; }
int32_t PrintB(void*, void*) { return ++g_calls, 2; }

class ParameterListTest : public ParamsTest {};

// Ids 0 to 5 are the six standard events. The first new event is 8, so 6 and 7 are already taken
// when the test starts.
TEST_F(ParameterListTest, TheSixStandardEventsHaveFixedIdsAndTheLevelModuleTakesTwoMore) {
    EXPECT_EQ(ParameterList_GetPrintParameterEvent(), 0);
    EXPECT_EQ(ParameterList_GetParseParameterEvent(), 1);
    EXPECT_EQ(ParameterList_GetCopyParameterEvent(), 2);
    EXPECT_EQ(ParameterList_GetPasteParameterEvent(), 3);
    EXPECT_EQ(ParameterList_GetGetSizeParameterEvent(), 4);
    EXPECT_EQ(ParameterList_GetNumberOfArgumentsParameterEvent(), 5);
    EXPECT_EQ(ParameterList_NewParameterEvent(), 8);
    // Frees event 8 again so later tests allocate from the same state.
    ParameterList_DeleteParameterEvent(8);
    EXPECT_STREQ(QTask_GetQTaskEventName(ParameterList_GetGetParameterListQTaskEvent()), "GetParameterList");
    EXPECT_STREQ(QTask_GetQTaskEventName(ParameterList_GetUpdateInternalDataQTaskEvent()), "UpdateInternalData");
}

TEST_F(ParameterListTest, AListAcceptsItsCapacityAndDerivingCopiesTheEntries) {
    ParameterList* list = ParameterList_New(2);
    const int32_t i32 = Level_GetParameterTypeint32();
    ParameterList_AddParameter(list, 16, i32, "Position", 7, nullptr);
    // The minimum and maximum are kept in a ParameterRange reached through the item's pContext;
    // plain AddParameter with nullptr leaves it empty.
    ParameterList_AddParameterMinMax(list, 20, i32, "Count", 1, 0.0, 10.0);
    EXPECT_EQ(list->nCount, 2);
    auto* range = static_cast<ParameterRange*>(list->ptItems[1].pContext);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->fMinimum, 0.0);
    EXPECT_EQ(range->fMaximum, 10.0);

    ParameterList* one = ParameterList_New(1);
    ParameterList_AddParameter(one, 16, i32, "Position", 7, nullptr);
    // Derive copies the single entry and adds room for 2 more: capacity 1 + 2 = 3.
    ParameterList* derived = ParameterList_Derive(one, 2);
    EXPECT_EQ(derived->nCount, 1);
    EXPECT_EQ(derived->nCapacity, 3);
    EXPECT_EQ(derived->ptItems[0].nOffset, 16);
    EXPECT_STREQ(derived->ptItems[0].zLabel, "Position");
    EXPECT_EQ(derived->ptItems[0].bFlags, 7);

    // Labels are found ignoring case; type names are not.
    EXPECT_EQ(ParameterList_GetParameterListItem(list, "position"), &list->ptItems[0]);
    EXPECT_EQ(ParameterList_GetParameterListItem(list, "Nothing"), nullptr);
    // The registry name is "Int32" with a capital I; the lowercase spelling is unknown and answers
    // -1.
    EXPECT_EQ(ParameterList_GetParameterTypeByName("Int32"), i32);
    EXPECT_EQ(ParameterList_GetParameterTypeByName("int32"), -1);
    // Each list is deleted on its own; the derived list is deleted before its source.
    ParameterList_Delete(derived);
    ParameterList_Delete(one);
    ParameterList_Delete(list);
}

TEST_F(ParameterListTest, ArrayLabelsAppendTheIndexToTheWholeLabel) {
    ParameterList* list = ParameterList_New(3);
    // Three String16 entries, 16 bytes apart from offset 8: offsets 8, 24 and 40. The first keeps
    // the label; the later ones append their index (1 and 2) to the whole label, trailing digit
    // included.
    ParameterList_AddParameterArray(list, 8, Level_GetParameterTypeString16(), "Fire Sound 1", 1, nullptr, 16, 3);
    const char* expected[] = {"Fire Sound 1", "Fire Sound 11", "Fire Sound 12"};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(list->ptItems[i].zLabel, expected[i]);
        EXPECT_EQ(list->ptItems[i].nOffset, 8 + 16 * i);
    }
    ParameterList_Delete(list);
}

// A child copies its parent's handlers when it is created. A handler linked to the parent
// afterwards still reaches the child and the grandchild.
TEST_F(ParameterListTest, ChildrenInheritHandlersByCopyAndByLaterLinksOfTheParent) {
    const int32_t print = ParameterList_GetPrintParameterEvent();
    const int32_t base = ParameterList_NewParameterType("TestBase", -1);
    ParameterList_LinkParameterEventHandler(base, print, PrintA);
    const int32_t child = ParameterList_NewParameterType("TestChild", base);
    const int32_t grandchild = ParameterList_NewParameterType("TestGrandchild", child);
    // Only PrintA is linked when the children are created, so the grandchild answers 1.
    EXPECT_EQ(ParameterList_TriggerParameterEvent(nullptr, grandchild, print, nullptr), 1);
    ParameterList_LinkParameterEventHandler(base, print, PrintB);
    EXPECT_EQ(ParameterList_TriggerParameterEvent(nullptr, child, print, nullptr), 2);
    EXPECT_EQ(ParameterList_TriggerParameterEvent(nullptr, grandchild, print, nullptr), 2);

    // Derivation runs one way: grandchild from base, never base from grandchild.
    EXPECT_EQ(ParameterList_IsParameterTypeDerived(grandchild, base), 1);
    EXPECT_EQ(ParameterList_IsParameterTypeDerived(base, grandchild), 0);
    // String16 and String256 count as one family; Int32 and Real32 do not.
    EXPECT_EQ(ParameterList_IsParameterTypeFamily(Level_GetParameterTypeString16(),
                                                  Level_GetParameterTypeString256()), 1);
    EXPECT_EQ(ParameterList_IsParameterTypeFamily(Level_GetParameterTypeint32(), Level_GetParameterTypeReal32()), 0);

    // An event without a handler does nothing.
    g_calls = 0;
    // Base has no parse handler, so triggering answers 0 and no handler runs.
    EXPECT_EQ(ParameterList_ParameterEventHandlerExists(base, ParameterList_GetParseParameterEvent()), 0);
    EXPECT_EQ(ParameterList_TriggerParameterEvent(nullptr, base, ParameterList_GetParseParameterEvent(), nullptr), 0);
    EXPECT_EQ(g_calls, 0);

    // A deleted slot is the next one handed out.
    ParameterList_DeleteParameterType(child);
    // The freed id is handed out again, so `child` now names TestReuse.
    EXPECT_EQ(ParameterList_NewParameterType("TestReuse", -1), child);
    // Deletes the three test types, including the reused slot, so the registry is as before.
    for (int32_t t : {base, child, grandchild}) ParameterList_DeleteParameterType(t);
}

// The built-in types are expected at ids 0 to 32 in exactly this order; the expected name for each
// id is compared, with the id shown on failure.
TEST_F(ParameterListTest, TheBuiltInTypesTakeTheFirstIdsAndTheEnumeratedOnesFollow) {
    const char* names[] = {"Quat32",    "Real32",        "Real32x3",   "Real32x9",  "Real64",      "Real64x3",
                           "Int32",     "Int16",         "VarString",  "FixedString", "String16",  "String32",
                           "String256", "LevelExpression", "QTaskNote", "bool8",     "Graph",       "GraphEnvelope",
                           "ScriptFile", "Bitfield",     "PitchGraph", "RGB",       "Angle",       "Degrees",
                           "ObjectPos", "PushButton",    "DropDownCombo", "Real32x9Exact", "EnumInt32", "EnumReal32",
                           "EnumString16", "EnumString32", "EnumString256"};
    for (int32_t id = 0; id < static_cast<int32_t>(std::size(names)); ++id)
        EXPECT_STREQ(ParameterList_GetParameterType(id)->zName, names[id]) << id;
    EXPECT_EQ(ParameterList_GetParentParameterType(Level_GetParameterTypeObjectPos()),
              Level_GetParameterTypeReal64x3());
    // Real32x9Exact is at index 27 of the table above.
    EXPECT_EQ(Level_GetParameterTypeReal32x9Exact(), 27);
}

using ParameterListDeathTest = ParameterListTest;

void ValidateOneOfNone() {
    ScriptArgs args{};
    ParameterParseContext p{0, &args, "LOCAL:objects.qsc", 12, nullptr};
    ParameterList_ValidateParameters(&p, 1);
}

// Each EXPECT_EXIT runs in its own child process. A second entry in a capacity-1 list, an
// undefined type (-1), and allocating PARAMETERLIST_MAX_TYPES more types or
// PARAMETERLIST_MAX_EVENTS more events on top of those already registered must each exit with code
// 1.
TEST_F(ParameterListDeathTest, RegistryAndListLimitsAreFatal) {
    EXPECT_EXIT(
        {
            ParameterList* list = ParameterList_New(1);
            ParameterList_AddParameter(list, 0, Level_GetParameterTypeint32(), "A", 1, nullptr);
            ParameterList_AddParameter(list, 4, Level_GetParameterTypeint32(), "B", 1, nullptr);
        },
        testing::ExitedWithCode(1), "Too many parameters");
    EXPECT_EXIT(
        {
            ParameterList* list = ParameterList_New(1);
            ParameterList_AddParameter(list, 0, -1, "Speed", 1, nullptr);
        },
        testing::ExitedWithCode(1), "Undefined parameter type 'Speed'.");
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i < PARAMETERLIST_MAX_TYPES; ++i) ParameterList_NewParameterType("Filler", -1);
        },
        testing::ExitedWithCode(1), "Unable to allocate parameter type");
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i < PARAMETERLIST_MAX_EVENTS; ++i) ParameterList_NewParameterEvent();
        },
        testing::ExitedWithCode(1), "Unable to allocate parameter event");
}

TEST_F(ParameterListDeathTest, AParseWithTooFewArgumentsIsFatalWithLineAndFile) {
    EXPECT_EXIT(ValidateOneOfNone(), testing::ExitedWithCode(1),
                "Too few parameters in line 12 of file 'LOCAL:objects.qsc'");
}

}  // namespace
