// The emulator form's behaviour without widgets: start-up, connecting and
// disconnecting, the messages the binding's events post, the status panels,
// and the connection list kept most recent first.
#include <gtest/gtest.h>

#include <thread>

#include "EmuFormFakes.h"
#include "Registry.h"
#include "support/TempDir.h"
#include "uPlComApi.h"

namespace {

// Builds a connection record from its name, type and parameter; every other field is left as
// TConnParm's default construction gives it.
TConnParm Conn(const std::string& name, const std::string& type, const std::string& param) {
    TConnParm c;
    c.Name = name;
    c.ConnType = type;
    c.Param = param;
    return c;
}

// The fixture wires the logic to a fake UI, a fake store and a shared binding log. The factory
// lambda makes a new TFakeBinding over log_ and ui_ each time the logic asks for one, so log_
// counts creations, frees and calls across reconnections.
class EmuFormLogic : public ::testing::Test {
protected:
    // The second stored connection carries extra options in its parameter, so tests can see that a
    // parameter is handed to the binding unchanged.
    EmuFormLogic() {
        store_.Types = {{"Virtual", "PLVirtual.so"}, {"TN5250", "PLTN5250.so"}};
        store_.Stored = {Conn("Alpha", "TN5250", "alpha.example"),
                         Conn("Beta", "TN5250", "beta.example;PORT=2323")};
    }

    // The logic is built only here, so any change a test makes to store_ or ui_ beforehand is seen
    // by FormCreate. Calling Start again replaces the earlier logic.
    TEmuFormLogic& Start() {
        logic_ = std::make_unique<TEmuFormLogic>(
            ui_, store_, [this] { return std::make_unique<TFakeBinding>(log_, ui_); },
            "/opt/corvalen/bin");
        logic_->FormCreate();
        return *logic_;
    }
    // Throws instead of forming a null reference when the logic holds no binding, for example
    // after a failed connect has freed it.
    TFakeBinding& Binding() {
        auto* binding = dynamic_cast<TFakeBinding*>(logic_->ComApi());
        if (!binding) throw std::runtime_error("no binding");
        return *binding;
    }
    // Handles the posted messages in order, as the event loop would.
    void Deliver() {
        // Nothing posted is handled until a test calls this. Until then, the logic's state shows
        // only what the click itself did, which lets tests check the gap between an action and its
        // message.
        for (const auto& [message, text] : ui_.TakePosted())
            logic_->Dispatch(message, text);
    }
    // With ReportInline set before the click, the fake binding reports its outcome during the
    // connect, so one Deliver reaches Online. menuIndex is a position in the connection menu as it
    // was read at start-up.
    TEmuFormLogic& Online(size_t menuIndex = 0) {
        Start();
        log_.ReportInline = true;
        logic_->ConnMenuClick(menuIndex);
        Deliver();
        return *logic_;
    }
    // The logic's own list, in its current order, is used to check the most-recent-first
    // reordering.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& c : logic_->Connections())
            names.push_back(c->Name);
        return names;
    }

    TFakeFormUi ui_;
    TFakeFormStore store_;
    TBindingLog log_;
    // Declared last, so it is destroyed first, before the log_, store_ and ui_ that it refers to.
    std::unique_ptr<TEmuFormLogic> logic_;
};

// --- start-up ---

TEST_F(EmuFormLogic, StartUpMakesTheFirstStoredConnectionCurrent) {
    auto& logic = Start();
    EXPECT_EQ(ui_.LayoutLoads, 1);
    EXPECT_EQ(logic.ConnTypes().size(), 2u);
    ASSERT_NE(logic.CurrentConn(), nullptr);
    EXPECT_EQ(logic.CurrentConn()->Name, "Alpha");
    // The caption is the fixed title followed by the current connection's name.
    EXPECT_EQ(ui_.Caption, "Corvalen Terminal Emulator - Alpha");
    EXPECT_EQ(ui_.ConnMenu, (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(ui_.Panels[spLine], "OFFLINE");
    EXPECT_EQ(logic.State(), TEmuFormState::Offline);
}

TEST_F(EmuFormLogic, WithNoStoredConnectionConnectDoesNothing) {
    // With an empty store there is no current connection. Connect then creates no binding and
    // leaves the button up and enabled, and the caption keeps no suffix.
    store_.Stored.clear();
    auto& logic = Start();
    logic.ConnectClick();
    EXPECT_EQ(ui_.Caption, "Corvalen Terminal Emulator");
    EXPECT_EQ(log_.Created, 0);
    EXPECT_TRUE(ui_.ConnectEnabled);
    EXPECT_FALSE(ui_.ConnectDown);
}

TEST_F(EmuFormLogic, StartUpErrorEndsAtItsStepAndIsShown) {
    // Reading the connections fails after the types were read. The test expects the failure text
    // in the error box, the types kept, and the profile step that follows skipped even though a
    // profile is available.
    store_.FailReadingConnections = true;
    ui_.StoredProfiles.Profiles = {"Default"};
    auto& logic = Start();
    EXPECT_EQ(ui_.Errors, std::vector<std::string>{"Stream read error"});
    EXPECT_EQ(logic.ConnTypes().size(), 2u); // loaded before the failing step
    EXPECT_EQ(ui_.ProfileLoads, 0);          // the step after it never ran
    EXPECT_EQ(logic.CurrentConn(), nullptr);
}

// --- rules ---

TEST(EmuFormRules, TheLastTypeOfTheNameWinsAndNamesAreCaseSensitive) {
    TConnTypeList types;
    // Two entries share a name, and the lookup returns the later one. The lookup is
    // case-sensitive, so neither "TN3270" nor "tn5250" matches anything.
    for (auto [name, module] : {std::pair{"TN5250", "first.so"}, std::pair{"TN5250", "second.so"},
                                std::pair{"tn3270", "lower.so"}}) {
        types.push_back(std::make_unique<TConnType>(TConnType{name, module, 0}));
    }
    ASSERT_NE(TEmuFormLogic::FindConnType(types, "TN5250"), nullptr);
    EXPECT_EQ(TEmuFormLogic::FindConnType(types, "TN5250")->Module, "second.so");
    EXPECT_EQ(TEmuFormLogic::FindConnType(types, "TN3270"), nullptr);
    EXPECT_EQ(TEmuFormLogic::FindConnType(types, "tn5250"), nullptr);
}

// Only a type named exactly "Virtual" whose parameter has no '/' gets the program folder prefixed.
// A '/' is added only when the folder lacks one, so "signon.txt" with "/opt/app/bin/" gives
// "/opt/app/bin/signon.txt". Every other case passes the parameter through unchanged.
TEST(EmuFormRules, VirtualTemplateByBareNameIsLookedForBesideTheProgram) {
    const struct {
        const char* type;
        const char* param;
        const char* folder;
        const char* expected;
    } cases[] = {
        {"Virtual", "signon.txt", "/opt/app/bin", "/opt/app/bin/signon.txt"},
        {"Virtual", "signon.txt", "/opt/app/bin/", "/opt/app/bin/signon.txt"},
        {"Virtual", "screens/signon.txt", "/opt/app/bin", "screens/signon.txt"},
        {"Virtual", "/srv/signon.txt", "/opt/app/bin", "/srv/signon.txt"},
        // A backslash is no path separator here: the name is still bare.
        {"Virtual", "a\\b.txt", "/opt/app/bin", "/opt/app/bin/a\\b.txt"},
        {"virtual", "signon.txt", "/opt/app/bin", "signon.txt"},
        {"TN5250", "host.example", "/opt/app/bin", "host.example"},
    };
    for (const auto& c : cases) {
        const TConnType type{c.type, "module.so", 0};
        EXPECT_EQ(TEmuFormLogic::ConnectionString(type, c.param, c.folder), c.expected)
            << c.type << " " << c.param;
    }
}

TEST(EmuFormRules, CursorTextIsOneBasedRowAndColumn) {
    // Addresses are zero-based cell offsets over rows of 80 columns. 79 is row 1, column 80; 80
    // wraps to row 2, column 1; 1919 is column 80 of row 24.
    const std::pair<int, const char*> cases[] = {
        {0, "1,1"}, {79, "1,80"}, {80, "2,1"}, {1919, "24,80"}};
    for (const auto& [address, text] : cases)
        EXPECT_EQ(TEmuFormLogic::CursorText(address), text) << address;
}

TEST(EmuFormRules, KeypadButtonsSendTheKeyOfTheirName) {
    // The key name is the button name after its two-character prefix, cut to eight characters.
    // "tbABCDEFGHIJ" gives "ABCDEFGH", and a bare "tb" gives an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"tbSYSREQ", "SYSREQ"},
        {"tbPF01", "PF01"},
        {"tbPF12", "PF12"},
        {"tbENTER", "ENTER"},
        {"tbPA1", "PA1"},
        {"tbCLEAR", "CLEAR"},
        {"tbABCDEFGHIJ", "ABCDEFGH"}, // at most 8 characters
        {"tb", ""},
    };
    for (const auto& [button, key] : cases)
        EXPECT_EQ(TEmuFormLogic::AidNameOfButton(button), key) << button;
    // What the binding makes of the names it is handed.
    EXPECT_EQ(AidNameToMnemonic("PF01"), "@1");
    EXPECT_EQ(AidNameToMnemonic("SYSREQ"), "@A@H");
}

// --- connecting ---

TEST_F(EmuFormLogic, ConnectStartsTheCurrentConnectionAndGoesOnlineOnItsMessage) {
    auto& logic = Start();
    logic.ConnectClick();
    // Between the click and the binding's message, the state is Connecting. The module comes from
    // the TN5250 type and the parameter from the current record. The button stays down but enabled
    // so the attempt can be given up, and properties are locked.
    EXPECT_EQ(logic.State(), TEmuFormState::Connecting);
    EXPECT_EQ(log_.ModulePath, "PLTN5250.so");
    EXPECT_EQ(log_.Params, "alpha.example");
    EXPECT_TRUE(ui_.ConnectDown);
    EXPECT_FALSE(ui_.ConnPropEnabled);
    EXPECT_TRUE(ui_.ConnectEnabled);
    EXPECT_EQ(ui_.Attached, nullptr) << "attached only once online";

    // Setting busy and an inhibit text beforehand lets the test see that the connected message
    // clears busy and copies the indicator into its panel.
    ui_.HostBusy = true;
    ui_.Inhibit = "X-CLOCK";
    Binding().ReportConnected();
    Deliver();
    EXPECT_EQ(logic.State(), TEmuFormState::Online);
    EXPECT_EQ(ui_.Panels[spLine], "ONLINE");
    EXPECT_EQ(ui_.Panels[spInhibit], "X-CLOCK");
    EXPECT_EQ(ui_.Attached, logic.ComApi());
    EXPECT_EQ(ui_.ConnectCaption, "&Disconnect");
    EXPECT_FALSE(ui_.HostBusy);
    EXPECT_EQ(ui_.Focused, 1);
    // Alpha is already first, so connecting neither reorders the list nor writes it.
    EXPECT_EQ(store_.ConnectionWrites, 0) << "already first: neither reordered nor stored";
}

TEST_F(EmuFormLogic, BusyThenBusyThenReady) {
    Online();
    ui_.Inhibit = "";
    // Clears the inhibit panel that going online left set, so each step below starts from a known
    // panel.
    logic_->InhibitChanged();
    const struct {
        void (TFakeBinding::*report)();
        const char* panel;
        bool busy;
    } steps[] = {{&TFakeBinding::ReportBusy, "X-SYSTEM", true},
                 {&TFakeBinding::ReportBusy, "X-WAIT", true},
                 {&TFakeBinding::ReportReady, "", false}};
    // Each report is delivered before the next, so the panel and busy flag checked are the ones
    // left by that message alone. Two busy reports in a row keep the host busy, and only the ready
    // report clears it.
    for (const auto& step : steps) {
        (Binding().*step.report)();
        Deliver();
        EXPECT_EQ(ui_.Panels[spInhibit], step.panel);
        EXPECT_EQ(ui_.HostBusy, step.busy);
    }
}

TEST_F(EmuFormLogic, ConnectingAnotherThanTheFirstMovesItToTheFront) {
    // Beta, at menu index 1, moves to the front once the session is online. The list is written
    // once, and the menu is rebuilt in the new order.
    Online(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Beta", "Alpha"}));
    EXPECT_EQ(store_.ConnectionWrites, 1);
    EXPECT_EQ(store_.WrittenNames, (std::vector<std::string>{"Beta", "Alpha"}));
    EXPECT_EQ(ui_.ConnMenu, (std::vector<std::string>{"Beta", "Alpha"}));
    EXPECT_EQ(logic_->CurrentConn()->Name, "Beta");
}

TEST_F(EmuFormLogic, FailedConnectShowsItsErrorAndFreesTheBinding) {
    auto& logic = Start();
    // The connect error goes to the error panel rather than a message box. The binding is freed
    // and ComApi turns null, so Binding() would throw from here on.
    log_.ConnectError = "Can't load connection module: PLTN5250.so";
    logic.ConnectClick();
    EXPECT_EQ(ui_.Panels[spError], log_.ConnectError);
    EXPECT_TRUE(ui_.ConnPropEnabled);
    EXPECT_TRUE(ui_.ConnectEnabled);
    EXPECT_FALSE(ui_.ConnectDown);
    EXPECT_EQ(logic.ComApi(), nullptr);
    EXPECT_EQ(log_.Destroyed, 1);
    EXPECT_TRUE(ui_.Errors.empty()) << "shown on the status bar, not in a box";
    EXPECT_EQ(logic.State(), TEmuFormState::Offline);
}

TEST_F(EmuFormLogic, InvalidConnectionParametersRestoresTheButtons) {
    // "tn5250" matches no type because the lookup is case-sensitive. The failure comes before the
    // binding is ever asked to connect, and any binding created for it is freed again.
    store_.Stored = {Conn("Gamma", "tn5250", "gamma.example"), // no type of that case
                     Conn("Alpha", "TN5250", "alpha.example")};
    auto& logic = Start();
    logic.ConnectClick();
    EXPECT_EQ(ui_.Errors, std::vector<std::string>{"Invalid connection parameters"});
    EXPECT_FALSE(ui_.ConnectDown);
    EXPECT_TRUE(ui_.ConnectEnabled);
    EXPECT_TRUE(ui_.ConnPropEnabled);
    EXPECT_EQ(logic.ComApi(), nullptr);
    EXPECT_EQ(log_.Connects, 0);
    EXPECT_EQ(log_.Created, log_.Destroyed);

    // Chosen while another connection is being attempted: that attempt goes
    // with its binding, and the message panel no longer tells of it.
    logic.ConnMenuClick(1);
    // Menu index 1 is Alpha here, a valid record. Without ReportInline, the attempt stays in
    // Connecting.
    ASSERT_EQ(logic.State(), TEmuFormState::Connecting);
    // Choosing Gamma gives the running attempt up, and then fails in the same way. That makes two
    // errors in all, with every button and panel back offline.
    logic.ConnMenuClick(0);
    EXPECT_EQ(ui_.Errors.size(), 2u);
    EXPECT_EQ(logic.State(), TEmuFormState::Offline);
    EXPECT_EQ(logic.ComApi(), nullptr);
    EXPECT_EQ(log_.Created, log_.Destroyed);
    EXPECT_FALSE(ui_.ConnectDown);
    EXPECT_EQ(ui_.ConnectCaption, "&Connect");
    EXPECT_EQ(ui_.Panels[spLine], "OFFLINE");
    EXPECT_EQ(ui_.Panels[spError], "") << "no longer connecting";
}

TEST_F(EmuFormLogic, ChoosingAConnectionWhileOnlineDisconnectsFirst) {
    Online(0);
    logic_->ConnMenuClick(1);
    // The call log fixes the order: the online binding disconnects and is freed before a new one
    // is created for Beta.
    EXPECT_EQ(log_.Calls,
              (std::vector<std::string>{"create", "connect alpha.example", "disconnect", "free",
                                        "create", "connect beta.example;PORT=2323"}));
    EXPECT_FALSE(log_.AttachedWhenFreed) << "the view is detached before its binding goes";
    Deliver();
    EXPECT_EQ(logic_->State(), TEmuFormState::Online);
    EXPECT_EQ(ui_.Attached, logic_->ComApi());
    EXPECT_EQ(ui_.Caption, "Corvalen Terminal Emulator - Beta");
}

TEST_F(EmuFormLogic, ConnectPressedWhileAnAttemptRunsGivesItUpAndGoesOfflineAtOnce) {
    auto& logic = Start();
    // Checks the whole offline picture, run after each give-up below.
    const auto offline = [&] {
        EXPECT_EQ(logic.State(), TEmuFormState::Offline);
        EXPECT_FALSE(ui_.ConnectDown);
        EXPECT_TRUE(ui_.ConnectEnabled);
        EXPECT_TRUE(ui_.ConnPropEnabled);
        EXPECT_EQ(ui_.ConnectCaption, "&Connect");
        EXPECT_EQ(ui_.Panels[spLine], "OFFLINE");
        EXPECT_EQ(ui_.Panels[spError], "") << "no longer connecting";
        EXPECT_EQ(ui_.Attached, nullptr);
        EXPECT_EQ(logic.ComApi(), nullptr);
        EXPECT_EQ(log_.Created, log_.Destroyed);
    };
    logic.ConnectClick();
    ASSERT_EQ(logic.State(), TEmuFormState::Connecting);
    EXPECT_EQ(ui_.ConnectCaption, "&Disconnect") << "File's first item gives the attempt up";
    // The second press gives up the attempt with a disconnect and a free, and starts no second
    // connect.
    logic.ConnectClick();
    EXPECT_EQ(log_.Calls,
              (std::vector<std::string>{"create", "connect alpha.example", "disconnect", "free"}))
        << "no second attempt; the first given up";
    offline();

    // Pressed again, Connect starts afresh. Its outcome is posted just as
    // the user gives it up, and brings nothing back.
    logic.ConnectClick();
    // A third press starts a fresh attempt, which is the second connect in the log.
    EXPECT_EQ(log_.Connects, 2);
    // The outcome is only posted here, not yet delivered, when the next press gives the attempt
    // up.
    Binding().ReportConnected();
    logic.ConnectClick();
    EXPECT_EQ(log_.Connects, 2);
    offline();
    // The stale connected message is handled after its binding is gone, and it neither brings the
    // form online nor attaches the view.
    Deliver();
    EXPECT_NE(logic.State(), TEmuFormState::Online);
    EXPECT_EQ(ui_.Panels[spLine], "OFFLINE");
    EXPECT_EQ(ui_.Attached, nullptr);
}

TEST_F(EmuFormLogic, UserDisconnectFreesTheBindingAndGoesOfflineOnItsMessage) {
    // A user disconnect frees the binding at once, detaching the view first. The offline panels
    // follow only from the posted message, ending in OfflineAfterSession rather than the start-up
    // Offline.
    Online();
    logic_->ConnectClick();
    EXPECT_EQ(log_.Disconnects, 1);
    EXPECT_EQ(logic_->ComApi(), nullptr);
    EXPECT_FALSE(log_.AttachedWhenFreed);
    Deliver();
    EXPECT_EQ(ui_.Panels[spLine], "OFFLINE");
    EXPECT_EQ(ui_.ConnectCaption, "&Connect");
    EXPECT_FALSE(ui_.ConnectDown);
    EXPECT_TRUE(ui_.ConnPropEnabled);
    EXPECT_EQ(logic_->State(), TEmuFormState::OfflineAfterSession);
}

TEST_F(EmuFormLogic, SessionTheHostEndsKeepsTheBindingForTheNextConnect) {
    Online();
    Binding().ReportBusy();
    Deliver();
    ASSERT_TRUE(ui_.HostBusy);
    // A session ended by the host goes offline, shows the text, detaches the view, clears the
    // screen and resets busy, but keeps the binding.
    Binding().ReportEnded("Connection closed by host");
    Deliver();
    EXPECT_EQ(ui_.Panels[spLine], "OFFLINE");
    EXPECT_EQ(ui_.Panels[spError], "Connection closed by host");
    EXPECT_EQ(ui_.Attached, nullptr);
    EXPECT_EQ(ui_.ClearScreens, 1);
    EXPECT_FALSE(ui_.HostBusy) << "a stale busy state would block RESET in the next session";
    EXPECT_NE(logic_->ComApi(), nullptr);
    EXPECT_TRUE(ui_.Messages.empty());

    logic_->ConnectClick();
    // The next connect reuses the kept binding: still one creation, and now two connects.
    EXPECT_EQ(log_.Created, 1);
    EXPECT_EQ(log_.Connects, 2);
    Deliver();
    EXPECT_EQ(ui_.Panels[spLine], "ONLINE");
}

TEST_F(EmuFormLogic, DisconnectionCarriesTheReportingBindingsErrorText) {
    Online();
    TFakeBinding& binding = Binding();
    // The engine's reader thread reports; the form reads nothing of its own
    // binding there.
    std::thread reader([&] { binding.ReportEnded("HTTP/1.1 503 Service Unavailable"); });
    reader.join();
    // The error text travels with the message, so the logic learns it only when the message is
    // dispatched.
    EXPECT_EQ(logic_->LastErrorText(), "") << "set when the message is handled";
    Deliver();
    EXPECT_EQ(logic_->LastErrorText(), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(ui_.Panels[spError], "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(ui_.Messages, std::vector<std::string>{"HTTP/1.1 503 Service Unavailable"});
}

// --- dialogs ---

TEST_F(EmuFormLogic, ConnectionListOkMakesItsResultCurrentAndCancelChangesNothing) {
    auto& logic = Start();
    // Selecting a row and then cancelling leaves the store unwritten and the current connection as
    // it was.
    ui_.ConnListDialog = [](TConnListModel& dialog) {
        dialog.Select(1);
        return false; // Cancel
    };
    logic.ConnPropClick();
    EXPECT_EQ(store_.ConnectionWrites, 0);
    EXPECT_EQ(logic.CurrentConn()->Name, "Alpha");

    // The edit fake replaces the new record, and the dialog's Add result becomes its Ok. The added
    // record goes to the end of the menu and becomes current. Its bare "delta.txt" gets the
    // constructor's folder prefixed at connect.
    ui_.EditConnection = [](TConnParm& conn) {
        conn = Conn("Delta", "Virtual", "delta.txt");
        return true;
    };
    ui_.ConnListDialog = [](TConnListModel& dialog) { return dialog.Add(); };
    logic.ConnPropClick();
    EXPECT_EQ(logic.CurrentConn()->Name, "Delta");
    EXPECT_EQ(ui_.ConnMenu, (std::vector<std::string>{"Alpha", "Beta", "Delta"}));
    logic.ConnectClick();
    EXPECT_EQ(log_.ModulePath, "PLVirtual.so");
    EXPECT_EQ(log_.Params, "/opt/corvalen/bin/delta.txt");
}

TEST_F(EmuFormLogic, ConnectionListEmptiedOnOkIsStoredAndLeavesNoCurrent) {
    auto& logic = Start();
    // Deleting every row and pressing Ok writes an empty list once. It leaves no current
    // connection, a bare caption and an empty menu, so Connect creates no binding.
    ui_.ConnListDialog = [](TConnListModel& dialog) {
        while (dialog.RowCount() > 0) {
            dialog.Select(0);
            dialog.Delete();
        }
        return true;
    };
    logic.ConnPropClick();
    EXPECT_EQ(logic.CurrentConn(), nullptr) << "the old current record is gone";
    EXPECT_EQ(ui_.Caption, "Corvalen Terminal Emulator");
    EXPECT_EQ(store_.ConnectionWrites, 1);
    EXPECT_TRUE(store_.WrittenNames.empty());
    EXPECT_TRUE(ui_.ConnMenu.empty());
    logic.ConnectClick();
    EXPECT_EQ(log_.Created, 0);
}

TEST_F(EmuFormLogic, ScreenPropertiesStoreOnlyAnotherProfileName) {
    ui_.StoredProfiles = {{"Default", "Green"}, "Default"};
    auto& logic = Start();
    // Choosing "Default", which is already current, writes nothing. "default" differs by case and
    // is written, its repeat is not, and "Green" is written. Only a change of name, compared
    // case-sensitively, is stored.
    for (const char* chosen : {"Default", "default", "default", "Green"}) {
        ui_.ScreenPropsDialog = [chosen](std::string& result) { result = chosen; };
        logic.ScreenPropClick();
    }
    EXPECT_EQ(store_.ProfileWrites, (std::vector<std::string>{"default", "Green"}));
    EXPECT_EQ(logic.CurrentProfile(), "Green");
}

// --- windows sharing the user's settings ---

// Windows over one registry of the test's own, as two containers, or a
// container and store-connection, share the user's settings.
class EmuFormWindows : public ::testing::Test {
protected:
    // Each window has its own UI, log and registry-backed store. logic is declared after them
    // because it refers to them. Windows are only made by Open on the heap and never moved, so the
    // captured this stays valid.
    struct TWindow {
        TFakeFormUi ui;
        TBindingLog log;
        TRegistryFormStore store;
        TEmuFormLogic logic{ui, store, [this] { return std::make_unique<TFakeBinding>(log, ui); },
                            "/opt/corvalen/bin"};

        // The connection at that place of the menu, online at once.
        void ConnectTo(size_t menuIndex) {
            log.ReportInline = true;
            logic.ConnMenuClick(menuIndex);
            for (const auto& [message, text] : ui.TakePosted())
                logic.Dispatch(message, text);
        }
        // "Connections properties" with these steps, then Ok.
        void Ok(std::function<void(TConnListModel&)> steps = nullptr) {
            // steps is captured by reference. That holds because the dialog lambda runs only
            // inside the ConnPropClick below, while Ok's parameter is still alive.
            ui.ConnListDialog = [&](TConnListModel& dialog) {
                if (steps) steps(dialog);
                return true;
            };
            logic.ConnPropClick();
        }
    };

    void SetUp() override {
        // Points the registry at the temporary folder, replacing any earlier value, before any
        // window or store reads it.
        setenv("CORVALEN_REGISTRY_DIR", dir_.path().c_str(), 1);
        Store({Conn("Alpha", "TN5250", "alpha.example"), Conn("Beta", "TN5250", "beta.example")});
    }
    static std::unique_ptr<TWindow> Open() {
        auto window = std::make_unique<TWindow>();
        window->logic.FormCreate();
        return window;
    }
    static void Store(const std::vector<TConnParm>& connections) {
        TConnList list;
        for (const TConnParm& conn : connections)
            list.push_back(std::make_unique<TConnParm>(conn));
        // A fatal assertion inside this helper returns only from the helper, so the calling test
        // goes on after a failed write.
        ASSERT_TRUE(WriteConnections(list));
    }
    // What another writer does meanwhile: a connection stored first.
    static void StoreFirst(const TConnParm& conn) {
        // A read-modify-write of the stored list, which leaves any window's in-memory list
        // untouched.
        TConnList list = ReadConnections();
        list.insert(list.begin(), std::make_unique<TConnParm>(conn));
        ASSERT_TRUE(WriteConnections(list));
    }
    static std::vector<std::string> Stored() {
        std::vector<std::string> names;
        for (const auto& conn : ReadConnections())
            names.push_back(conn->Name);
        return names;
    }

    TTempDir dir_;
};

TEST_F(EmuFormWindows, EachWindowsChangeIsDoneOnTheListTheOtherStored) {
    // Both windows read Alpha, Beta at their start; one changes the stored
    // list, then the other makes its own change.
    using TStep = std::function<void(TWindow&)>;
    // Each step is what one window does. The expected list shows the own window's change applied
    // to the list as the other window left it, not to its own start-up copy. For example, with
    // Gamma stored first, connecting Alpha gives Alpha, Gamma, Beta.
    const auto add = [](const char* name) -> TStep {
        return [name](TWindow& w) {
            w.ui.EditConnection = [name](TConnParm& conn) {
                conn = Conn(name, "TN3270", "new.example");
                return true;
            };
            w.Ok([](TConnListModel& dialog) { dialog.Add(); });
        };
    };
    const auto modify = [](int row, const char* param) -> TStep {
        return [row, param](TWindow& w) {
            w.ui.EditConnection = [param](TConnParm& conn) {
                conn.Param = param;
                return true;
            };
            w.Ok([row](TConnListModel& dialog) {
                dialog.Select(row);
                dialog.Modify();
            });
        };
    };
    const auto remove = [](int row) -> TStep {
        return [row](TWindow& w) {
            w.Ok([row](TConnListModel& dialog) {
                dialog.Select(row);
                dialog.Delete();
            });
        };
    };
    const auto connect = [](size_t row) -> TStep {
        return [row](TWindow& w) {
            w.ConnectTo(row);
            // Ends the session again, so the next case starts with no binding online.
            w.logic.ConnectClick(); // offline again
        };
    };
    const TStep storeFirst = [](TWindow&) { StoreFirst(Conn("Gamma", "TN3270", "g.example")); };
    const struct {
        const char* what;
        TStep other, own;
        std::vector<std::string> stored;
    } cases[] = {
        {"moves Beta first; connects Alpha, first on its own menu",
         connect(1),
         connect(0),
         {"Alpha", "Beta"}},
        {"store-connection stores Gamma first; connects Alpha",
         storeFirst,
         connect(0),
         {"Alpha", "Gamma", "Beta"}},
        {"store-connection stores Gamma first; connects Beta",
         storeFirst,
         connect(1),
         {"Beta", "Gamma", "Alpha"}},
        {"store-connection stores Gamma first; Ok with nothing changed",
         storeFirst,
         [](TWindow& w) { w.Ok(); },
         {"Gamma", "Alpha", "Beta"}},
        {"adds Gamma; connects Beta", add("Gamma"), connect(1), {"Beta", "Alpha", "Gamma"}},
        {"adds Gamma; connects Alpha", add("Gamma"), connect(0), {"Alpha", "Beta", "Gamma"}},
        {"adds Gamma; adds Delta", add("Gamma"), add("Delta"), {"Alpha", "Beta", "Gamma", "Delta"}},
        {"moves Beta first; modifies Alpha",
         connect(1),
         modify(0, "a2.example"),
         {"Beta", "Alpha"}},
        {"modifies Beta; deletes Alpha", modify(1, "b2.example"), remove(0), {"Beta"}},
        {"deletes Alpha; connects Alpha", remove(0), connect(0), {"Beta"}},
        {"deletes Beta; adds Delta", remove(1), add("Delta"), {"Alpha", "Delta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reseeds Alpha, Beta and opens two fresh windows, so both read the same list at
        // FormCreate.
        Store({Conn("Alpha", "TN5250", "alpha.example"), Conn("Beta", "TN5250", "beta.example")});
        auto other = Open(), own = Open();
        c.other(*other);
        c.own(*own);
        EXPECT_EQ(Stored(), c.stored);
        EXPECT_EQ(own->ui.ConnMenu, Stored()) << "the window's menu shows the stored list";
        EXPECT_TRUE(other->ui.Errors.empty() && own->ui.Errors.empty());
    }
}

TEST_F(EmuFormWindows, ConnectingToAConnectionAnotherWriterDeletedDoesNotBringItBack) {
    auto window = Open();
    // The store loses Beta after the window has read Alpha and Beta, so menu index 1 still names
    // Beta.
    Store({Conn("Alpha", "TN5250", "alpha.example")});
    window->ConnectTo(1); // Beta, on the menu read at start
    EXPECT_EQ(Stored(), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(window->ui.ConnMenu, Stored());
    // It stays the connection in use, so the window can end its session.
    ASSERT_NE(window->logic.CurrentConn(), nullptr);
    EXPECT_EQ(window->logic.CurrentConn()->Name, "Beta");
    EXPECT_EQ(window->ui.Caption, "Corvalen Terminal Emulator - Beta");
    window->logic.ConnectClick();
    EXPECT_EQ(window->log.Disconnects, 1);
    EXPECT_TRUE(window->ui.Errors.empty());
}

TEST_F(EmuFormWindows, EverySaveIntoADamagedSettingsFileShowsTheStoresText) {
    auto window = Open();
    const std::string sound = dir_.read("hkcu.reg");
    // An unclosed section header makes the settings file damaged. Each save below must be refused
    // with the store's text naming the file, leaving the file byte for byte as it was.
    const std::string damaged = sound + "[unclosed\n";
    dir_.write("hkcu.reg", damaged);
    const std::string refused = "The settings file '" + dir_.file("hkcu.reg") +
                                "' is damaged; it is left as it is and nothing was saved to it.";
    const struct {
        const char* save;
        std::function<void(TWindow&)> run;
    } saves[] = {
        {"Ok with a connection added",
         [](TWindow& w) {
             w.ui.EditConnection = [](TConnParm& conn) {
                 conn = Conn("Delta", "TN3270", "delta.example");
                 return true;
             };
             w.Ok([](TConnListModel& dialog) { dialog.Add(); });
         }},
        {"a connection moved to the front", [](TWindow& w) { w.ConnectTo(1); }},
        {"another screen profile",
         [](TWindow& w) {
             w.ui.ScreenPropsDialog = [](std::string& result) { result = "Green"; };
             w.logic.ScreenPropClick();
         }},
    };
    for (const auto& save : saves) {
        window->ui.Errors.clear();
        save.run(*window);
        EXPECT_EQ(window->ui.Errors, std::vector<std::string>{refused}) << save.save;
        EXPECT_EQ(dir_.read("hkcu.reg"), damaged) << save.save;
    }
    // Nothing the user did is lost from the window, nor from the settings
    // once the file is mended.
    EXPECT_EQ(window->ui.ConnMenu, (std::vector<std::string>{"Beta", "Alpha", "Delta"}));
    EXPECT_EQ(window->logic.CurrentProfile(), "Green");
    dir_.write("hkcu.reg", sound);
    window->ui.Errors.clear();
    // With the file sound again, a plain Ok writes the window's whole list.
    window->Ok();
    EXPECT_TRUE(window->ui.Errors.empty());
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Beta", "Alpha", "Delta"}));
    EXPECT_EQ(window->ui.ConnMenu, Stored());
}

TEST_F(EmuFormWindows, ARefusedChangeIsStoredWhenTheFirstConnectionIsUsedNext) {
    auto window = Open();
    const std::string sound = dir_.read("hkcu.reg");
    dir_.write("hkcu.reg", sound + "[unclosed\n");
    window->ui.EditConnection = [](TConnParm& conn) {
        conn = Conn("Delta", "TN3270", "delta.example");
        return true;
    };
    window->Ok([](TConnListModel& dialog) { dialog.Add(); });
    ASSERT_EQ(window->ui.Errors.size(), 1u);
    dir_.write("hkcu.reg", sound);
    // Alpha is already first and needs no move, yet the Delta that was refused earlier is written
    // now. No second error appears.
    window->ConnectTo(0); // Alpha, first on the menu and as stored
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Alpha", "Beta", "Delta"}));
    EXPECT_EQ(window->ui.ConnMenu, Stored());
    EXPECT_EQ(window->ui.Errors.size(), 1u);
}

// --- the end ---

TEST_F(EmuFormLogic, DestroyDetachesAndSilencesTheBindingBeforeFreeingIt) {
    Online();
    // Destroy unsets the binding's events and detaches the view before freeing it, and empties the
    // connection list.
    logic_->FormDestroy();
    EXPECT_EQ(log_.Destroyed, 1);
    EXPECT_FALSE(log_.EventsSetWhenFreed) << "a late report would reach a form going away";
    EXPECT_FALSE(log_.AttachedWhenFreed);
    EXPECT_TRUE(logic_->Connections().empty());
    // A second FormDestroy, and then destroying the logic, free nothing more: Destroyed stays at
    // one.
    logic_->FormDestroy();
    logic_.reset();
    EXPECT_EQ(log_.Destroyed, 1);
}

} // namespace
