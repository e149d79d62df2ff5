// The screen properties dialog's model, answered by a scripted fake.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "control/dialogs/FakeDialogs.h"
#include "support/TempDir.h"
#include "uScreenProfiles.h"
#include "uScreenPropsModel.h"

namespace {

// Also answers the name prompt and the font dialog.
class TProfileDialogs : public TFakeDialogs {
public:
    // InputQuery takes the front name on each call. When the queue is empty it returns false, as a
    // cancelled prompt would.
    std::deque<std::string> Names; // cancelled when empty
    std::vector<std::string> Captions;
    bool InputQuery(const std::string&, const std::string&, std::string& value) override {
        if (Names.empty()) return false;
        value = Names.front();
        Names.pop_front();
        return true;
    }
    // Records each message box's caption, then leaves the text and the scripted answer to
    // TFakeDialogs::MessageBox.
    TMsgAnswer MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons,
                          const std::string& caption = {}) override {
        Captions.push_back(caption);
        return TFakeDialogs::MessageBox(text, kind, buttons, caption);
    }
};

TPleStyleDetail ViewStyle() {
    TPleStyleDetail s;
    s.BackColor = 0x000000;
    s.EditBackColor = 0x800000;
    s.BasicColors.ProtectedNormal = 0x00FF00;
    s.ExtendedColors.MapToWhite = 0xFFFFFF;
    return s;
}

class ScreenPropsModel : public ::testing::Test {
protected:
    // Points the registry at this test's own temporary folder before the model touches any
    // profile.
    void SetUp() override { setenv("CORVALEN_REGISTRY_DIR", dir_.path().c_str(), 1); }
    TTempDir dir_;
    TProfileDialogs dialogs_;
};

// SelectColor gives a colour's index in the colour list, or -1 when no entry matches; here
// 0xC0C0C0 gives 15 and 0x808080 gives 16. GetSelectedColor maps -1 back to 0.
TEST(ColorPicker, DuplicateNamesSelectTheLastItemAndUnknownSelectsNone) {
    EXPECT_EQ(SelectColor(0xC0C0C0), 15);
    EXPECT_EQ(SelectColor(0x808080), 16);
    EXPECT_EQ(SelectColor(0x0000FF), 9);
    EXPECT_EQ(SelectColor(0x123456), -1);
    EXPECT_EQ(GetSelectedColor(-1), 0u);
    EXPECT_EQ(GetSelectedColor(12), 0xFF0000u); // Blue: blue in the high byte
}

// With an empty profile list, the model stores the view's style as "Default" during construction
// and selects it. Save and Delete stay disabled while Default is selected.
TEST_F(ScreenPropsModel, FirstDialogStoresDefaultFromTheViewAndDisablesSaveDelete) {
    TScreenPropsModel m(dialogs_, ViewStyle(), true, "", {});
    EXPECT_EQ(m.Items(), std::vector<std::string>{"Default"});
    EXPECT_EQ(m.ItemIndex(), 0);
    EXPECT_FALSE(m.SaveDeleteEnabled());
    TPleStyleDetail stored;
    ASSERT_TRUE(LoadScreenProfile("Default", stored));
    EXPECT_EQ(stored, ViewStyle());
    const TScreenPropsResult r = m.Ok();
    EXPECT_EQ(r.ProfileName, "Default");
    EXPECT_TRUE(r.FontAutoSize);
}

// Shown values are derived from the style. ReverseStyle ebsPlain shows as 0, and Cursor 7 falls
// back to 0 (Block). BackColor 0x123456 matches no list entry, so it shows as -1.
TEST_F(ScreenPropsModel, ShownValuesMapBackOnOkWithOddValuesNormalised) {
    TPleStyleDetail s = ViewStyle();
    s.ReverseStyle = ebsPlain;
    s.EditBorderStyle = ebs3D;
    s.Cursor = 7;
    s.BackColor = 0x123456; // in no list
    TScreenPropsModel m(dialogs_, s, false, "Default", {"Default"});
    EXPECT_EQ(m.Reverse, 0);
    EXPECT_EQ(m.Edit, 1);
    EXPECT_EQ(m.Cursor, 0); // Block
    EXPECT_EQ(m.ColorIndex[csBack], -1);
    m.Bold[bsPH] = true;
    m.ColorIndex[csRed] = 10; // Lime
    // On OK, Reverse 0 is written back as ebsNone. BackColor keeps 0x123456 instead of
    // GetSelectedColor(-1)'s 0. Only the bold box that was ticked gets fsBold.
    const TScreenPropsResult r = m.Ok();
    EXPECT_EQ(r.Style.ReverseStyle, ebsNone);
    EXPECT_EQ(r.Style.EditBorderStyle, ebs3D);
    EXPECT_EQ(r.Style.BackColor, 0x123456u); // not turned black
    EXPECT_EQ(r.Style.ExtendedColors.MapToRed, 0x00FF00u);
    EXPECT_EQ(r.Style.BasicColors.ProtectedHighStyle, TFontStyles{fsBold});
    EXPECT_TRUE(r.Style.BasicColors.ProtectedNormalStyle.Empty());
}

// The name prompt is answered "DEFAULT", then empty, then cancelled. The first is refused because
// names compare without case; the other two add nothing.
TEST_F(ScreenPropsModel, AddRefusesDefaultInAnyCaseAndIgnoresEmptyOrCancel) {
    TScreenPropsModel m(dialogs_, ViewStyle(), false, "", {});
    dialogs_.Names = {"DEFAULT", ""};
    m.Add();
    ASSERT_EQ(dialogs_.Messages, std::vector<std::string>{"Invalid profile name"});
    EXPECT_EQ(dialogs_.Captions.back(), "Adding profile");
    m.Add(); // empty
    m.Add(); // cancelled
    EXPECT_EQ(m.Items(), std::vector<std::string>{"Default"});
    // Default was stored at construction because the list was empty. That happens here with the
    // third argument false as well.
    EXPECT_EQ(ListScreenProfiles(), std::vector<std::string>{"Default"});
}

TEST_F(ScreenPropsModel, AddStoresShownStyleAndOkReturnsTheNewName) {
    TScreenPropsModel m(dialogs_, ViewStyle(), false, "", {});
    // Index 4 is Navy, which stores as 0x800000 because blue sits in the high byte.
    m.ColorIndex[csBack] = 4; // Navy
    dialogs_.Names = {"Night"};
    m.Add();
    // Add stores the shown style under the new name at once and selects the new entry, which sits
    // at index 1 after Default.
    EXPECT_EQ(m.ProfileName(), "Night");
    EXPECT_EQ(m.ItemIndex(), 1);
    TPleStyleDetail stored;
    ASSERT_TRUE(LoadScreenProfile("Night", stored));
    EXPECT_EQ(stored.BackColor, 0x800000u);
    const TScreenPropsResult r = m.Ok();
    EXPECT_EQ(r.ProfileName, "Night");
    EXPECT_EQ(r.Profiles, (std::vector<std::string>{"Default", "Night"}));
}

// "NIGHT" matches the listed "Night" without case. The stored profile is overwritten, and the list
// keeps its single entry with the original spelling.
TEST_F(ScreenPropsModel, AddingAListedNameInOtherCaseOverwritesItInsteadOfListingItTwice) {
    ASSERT_NO_THROW(SaveScreenProfile("Night", ViewStyle()));
    TScreenPropsModel m(dialogs_, ViewStyle(), false, "Default", {"Default", "Night"});
    m.ColorIndex[csBack] = 17; // White
    dialogs_.Names = {"NIGHT"};
    m.Add();
    EXPECT_EQ(m.Items(), (std::vector<std::string>{"Default", "Night"}));
    EXPECT_EQ(m.ItemIndex(), 1);
    TPleStyleDetail stored;
    ASSERT_TRUE(LoadScreenProfile("Night", stored));
    EXPECT_EQ(stored.BackColor, 0xFFFFFFu);
    // Only one profile is stored: the list given to the model was not empty, so no Default was
    // written at construction.
    EXPECT_EQ(ListScreenProfiles().size(), 1u);
}

// With Default selected, OK leaves the stored Default as it was, even though the shown background
// changed.
TEST_F(ScreenPropsModel, OkSavesTheCurrentProfileButNeverDefault) {
    ASSERT_NO_THROW(SaveScreenProfile("Default", ViewStyle()));
    ASSERT_NO_THROW(SaveScreenProfile("Mine", ViewStyle()));
    {
        TScreenPropsModel m(dialogs_, ViewStyle(), false, "Default", {"Default", "Mine"});
        m.ColorIndex[csBack] = 17;
        m.Ok();
        TPleStyleDetail stored;
        LoadScreenProfile("Default", stored);
        EXPECT_EQ(stored, ViewStyle());
    }
    // "mine" finds the listed "Mine" at index 1 without case. Because it is not Default, Save and
    // Delete are enabled and OK writes the shown style into it.
    TScreenPropsModel m(dialogs_, ViewStyle(), false, "mine", {"Default", "Mine"});
    EXPECT_EQ(m.ItemIndex(), 1);
    EXPECT_TRUE(m.SaveDeleteEnabled());
    m.ColorIndex[csBack] = 17;
    m.Ok();
    TPleStyleDetail stored;
    LoadScreenProfile("Mine", stored);
    EXPECT_EQ(stored.BackColor, 0xFFFFFFu);
}

// Delete first asks for confirmation. With No, nothing is removed.
TEST_F(ScreenPropsModel, DeleteAsksThenSelectsDefaultByNameAndLoadsIt) {
    TPleStyleDetail def = ViewStyle();
    def.BackColor = 0x008000;
    ASSERT_NO_THROW(SaveScreenProfile("Default", def));
    ASSERT_NO_THROW(SaveScreenProfile("Mine", ViewStyle()));
    // "Default" is not the first entry: selecting entry 0 would pick "Mine2".
    TScreenPropsModel m(dialogs_, ViewStyle(), false, "Mine", {"Mine2", "Mine", "Default"});
    dialogs_.Answers = {TMsgAnswer::No};
    m.Delete();
    EXPECT_EQ(m.Items().size(), 3u);
    EXPECT_EQ(dialogs_.Captions.back(), "Deleting profile \"Mine\"");
    // The answer queue is now empty. Per the comment, this call is answered Yes, so Mine is
    // removed and Default is selected.
    m.Delete(); // Yes
    EXPECT_EQ(m.Items(), (std::vector<std::string>{"Mine2", "Default"}));
    EXPECT_EQ(m.ItemIndex(), 1);
    EXPECT_EQ(m.ProfileName(), "Default");
    // After the delete, the model loads the stored Default, so the background index follows its
    // 0x008000 (Green, index 2).
    EXPECT_EQ(m.ColorIndex[csBack], 2); // Green from the stored Default
    EXPECT_EQ(ListScreenProfiles(), std::vector<std::string>{"Default"});
    EXPECT_EQ(m.Ok().ProfileName, "Default");
}

// "Lost" is listed but was never stored. Picking it shows the read error's text and keeps the
// shown fields and the edit style untouched.
TEST_F(ScreenPropsModel, PickingAnUnreadableProfileShowsTheErrorAndKeepsTheStyle) {
    ASSERT_NO_THROW(SaveScreenProfile("Default", ViewStyle()));
    TScreenPropsModel m(dialogs_, ViewStyle(), false, "Default", {"Default", "Lost"});
    m.ColorIndex[csBack] = 17;
    m.PickProfile(1);
    EXPECT_EQ(dialogs_.Messages, std::vector<std::string>{"Stream read error"});
    EXPECT_EQ(m.ColorIndex[csBack], 17);
    EXPECT_EQ(m.EditStyle(), ViewStyle());
}

TEST_F(ScreenPropsModel, EverySaveIntoADamagedHiveSaysWhichFileIsDamaged) {
    const std::string refused = "The settings file '" + dir_.file("hkcu.reg") +
                                "' is damaged; it is left as it is and nothing was saved to it.";
    // One entry per path that saves. mineStored decides whether Mine is stored before the damage,
    // asked lists any prompts expected before the save, and run drives the model.
    const struct {
        const char* save;
        bool mineStored;                // before the damage; else no profile is stored
        std::vector<std::string> asked; // before the save
        std::function<void(TProfileDialogs&)> run;
    } saves[] = {
        {"Ok over a stored profile",
         true,
         {},
         [](TProfileDialogs& d) {
             TScreenPropsModel m(d, ViewStyle(), false, "Mine", {"Default", "Mine"});
             m.ColorIndex[csBack] = 17;
             m.Ok();
         }},
        {"Ok before any profile was stored",
         false,
         {},
         [](TProfileDialogs& d) {
             TScreenPropsModel m(d, ViewStyle(), false, "Mine", {"Default", "Mine"});
             m.Ok();
         }},
        {"the first dialog storing Default",
         false,
         {},
         [](TProfileDialogs& d) { TScreenPropsModel m(d, ViewStyle(), false, "", {}); }},
        {"Delete",
         true,
         {"Continue?"},
         [](TProfileDialogs& d) {
             TScreenPropsModel m(d, ViewStyle(), false, "Mine", {"Default", "Mine"});
             m.Delete();
             EXPECT_EQ(m.Items(), (std::vector<std::string>{"Default", "Mine"}))
                 << "a profile that is still stored stays listed";
         }},
    };
    for (const auto& save : saves) {
        // Removing the hive gives every case a fresh file before the optional store and the
        // damage.
        std::filesystem::remove(dir_.file("hkcu.reg"));
        if (save.mineStored) {
            ASSERT_NO_THROW(SaveScreenProfile("Mine", ViewStyle()));
        }
        // Appends an unclosed section header, so the file no longer parses while its earlier
        // content stays intact.
        const std::string damaged = dir_.read("hkcu.reg") + "[unclosed\n";
        dir_.write("hkcu.reg", damaged);
        dialogs_.Messages.clear();
        save.run(dialogs_);
        // Expected messages are the prompts asked before the save, followed by the refusal naming
        // the damaged file.
        std::vector<std::string> told = save.asked;
        told.push_back(refused);
        EXPECT_EQ(dialogs_.Messages, told) << save.save;
        // The damaged file must stay byte for byte as it was, so a refused save writes nothing.
        EXPECT_EQ(dir_.read("hkcu.reg"), damaged) << save.save;
    }
}

TEST_F(ScreenPropsModel, NameTheSettingsFileCannotHoldFailsAsAnyWriteAndSpoilsNoOther) {
    ASSERT_NO_THROW(SaveScreenProfile("Mine", ViewStyle()));
    TScreenPropsModel m(dialogs_, ViewStyle(), false, "Mine", {"Default", "Mine"});
    // A 16384-character name is one the settings file cannot hold, so writing it fails like any
    // other failed write.
    const std::string tooLong(16384, 'n');
    dialogs_.Names = {tooLong};
    m.Add();
    EXPECT_EQ(dialogs_.Messages,
              std::vector<std::string>{"Failed to set data for '" + tooLong + "'"});
    // The settings file still reads, so the next save is kept.
    m.PickProfile(1);
    m.ColorIndex[csBack] = 17;
    m.Save();
    EXPECT_EQ(dialogs_.Messages.size(), 1u);
    TPleStyleDetail stored;
    ASSERT_TRUE(LoadScreenProfile("Mine", stored));
    EXPECT_EQ(stored.BackColor, 0xFFFFFFu);
}

// ChangeFont uses the queued TFontChoice. Family, PointSize and FixedPitch become the font's Name,
// Size and Pitch (fpFixed).
TEST_F(ScreenPropsModel, ChosenFontGivesTheStyleItsNameSizeAndPitch) {
    TPleStyleDetail s = ViewStyle();
    s.Font = {"Sans", 9, fpVariable, {}};
    TScreenPropsModel m(dialogs_, s, false, "", {});
    TFontChoice mono;
    mono.Family = "Liberation Mono";
    mono.PointSize = 14;
    mono.FixedPitch = true;
    dialogs_.Fonts.push_back(mono);
    m.ChangeFont();
    const TFont font = m.Ok().Style.Font;
    EXPECT_EQ(font.Name, "Liberation Mono");
    EXPECT_EQ(font.Size, 14);
    EXPECT_EQ(font.Pitch, fpFixed);
}

// No font is queued, so the font dialog is cancelled and the starting font is returned unchanged
// on OK.
TEST_F(ScreenPropsModel, CancelledFontDialogAppliesTheFontItStartedWith) {
    TPleStyleDetail s = ViewStyle();
    s.Font = {"Mono", 12, fpFixed, {}};
    TScreenPropsModel m(dialogs_, s, false, "", {});
    m.ChangeFont();
    EXPECT_EQ(m.Ok().Style.Font, s.Font);
}

} // namespace
