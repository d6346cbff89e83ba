// The profile and application lists of the settings window: the table's
// rows, rename, duplicate and delete with every refusal, the item guard,
// failed saves, and the application table with its preference.

#include "pagesfixture.h"

#include <QDir>
#include <QTableWidget>

using namespace varek;
using namespace varek::testing;

namespace {

using Json = nlohmann::ordered_json;

// Members are added one by one, and the ordered type keeps that order, so records built here
// compare equal to those read back from a file.
Json record(const char* keys) {
    Json r = Json::object();
    r["selected"] = "radioKeyboard";
    r["keySequence"] = keys;
    return r;
}

// "Work" holds two records and the other profiles one, each with its own key sequence, so a
// profile that lost a record or was mixed up with another one shows at once.
Json workHome() {
    Json doc = Json::object();
    doc["Default"] = Json::object({{"actionSwipeUp", record("Ctrl+D")}});
    doc["Work"] = Json::object({{"actionSwipeUp", record("Ctrl+W")}, {"actionSwipeDown", record("Ctrl+S")}});
    doc["Home"] = Json::object({{"actionSwipeUp", record("Ctrl+H")}});
    return doc;
}

// Lists the first column from top to bottom, hidden rows included. "Ring Snapshot" and "Default"
// take the first two places, which is why many tests look at mid(2) for the user's profiles.
QStringList rows(ShellFixture& f) {
    QStringList out;
    QTableWidget* t = f.profilesUi().tblProfile;
    for (int r = 0; r < t->rowCount(); ++r)
        out << t->item(r, 0)->text();
    return out;
}

// What the prompts were asked, and the answers they give.
struct Answers {
    QStringList asked; // "title|label|prefilled"
    // Answers handed out in order, one for each text prompt. Once the list is empty a prompt
    // returns no value, which stands for a cancelled dialog and differs from an empty text.
    QList<std::optional<QString>> texts;
    // Works the same way for yes/no questions, except that an empty list answers "no", so an
    // unexpected question cannot lead to a deletion.
    QList<bool> confirms;
    QStringList questions;

    // The callbacks hold a pointer to this object and take answers from its lists, so it has to
    // outlive the clicks. More answers may be added after installing.
    void install(ShellFixture& f) {
        Prompts& p = f.settings().prompts();
        p.getText = [this](QWidget*, const QString& title, const QString& label, const QString& text) {
            asked << title + QLatin1Char('|') + label + QLatin1Char('|') + text;
            return texts.isEmpty() ? std::optional<QString>() : texts.takeFirst();
        };
        p.confirm = [this](const QString& text) {
            questions << text;
            return confirms.isEmpty() ? false : confirms.takeFirst();
        };
    }
};

// The settings file replaced by a folder: every save fails.
void breakSaving(ShellFixture& f) {
    const QString path = f.settings().document().path();
    QFile::remove(path);
    // A folder with something in it cannot be overwritten by a file. A failing QVERIFY returns
    // from this helper alone, so the calling test would run on, although it is marked as failed.
    QVERIFY(QDir().mkpath(path + QStringLiteral("/blocker")));
}

// Gives the profile names as the file on disk has them, read through a separate document.
// "Default" is left out of the list, so workHome() yields "Work,Home".
QString fileKeys(ShellFixture& f) {
    SettingsDocument reread(f.settings().document().path());
    reread.load();
    return reread.getProfilesFromSettings().join(QLatin1Char(','));
}

} // namespace

// Each test builds its own window and document, so the tests do not depend on the order of the
// slots.
class TestProfileLists : public QObject {
    Q_OBJECT
private slots:
    void tableRows();
    void ringSnapshotRowFollowsTheRing();
    void nothingSelected();
    void protectedRowsRefused();
    void renameCases();
    void renameMovesToTheEnd();
    void renameOfUnsavedRow();
    void duplicateCases();
    void deleteAsksFirst();
    void failedSavesKeepTheTable();
    void itemGuard();
    void applications();
};

void TestProfileLists::tableRows() {
    ShellFixture f;
    QTableWidget* t = f.profilesUi().tblProfile;
    QCOMPARE(t->columnWidth(0), 400);
    QVERIFY(t->horizontalHeader()->isHidden());
    // Both protected rows exist even when the document has no profiles of the user.
    QCOMPARE(rows(f), QStringList({"Ring Snapshot", "Default"}));

    // Mixes protected names in several spellings with two user profiles. Names are matched without
    // regard to case, so "ring snapshot" and "DEFAULT" add no rows of their own, and "A" and "B"
    // keep their order in the document.
    Json doc = Json::object();
    doc["Default"] = Json::object();
    doc["A"] = Json::object();
    doc["ring snapshot"] = Json::object();
    doc["B"] = Json::object();
    doc["DEFAULT"] = Json::object();
    doc["Ring Snapshot"] = Json::object();
    setDocument(f, doc);
    QCOMPARE(rows(f), QStringList({"Ring Snapshot", "Default", "A", "B"}));
    QVERIFY(t->item(0, 0)->font().bold());
    QVERIFY(t->item(1, 0)->font().bold());
    QVERIFY(!t->item(2, 0)->font().bold());
    // Editing in the table is switched off for all rows, protected or not; renaming goes through
    // the prompt.
    for (int r = 0; r < t->rowCount(); ++r)
        QVERIFY(!(t->item(r, 0)->flags() & Qt::ItemIsEditable));
}

// The snapshot row is hidden without a ring, not removed, so "Default" stays in row 1 and the
// user's profiles begin at row 2 whether or not a ring is connected.
void TestProfileLists::ringSnapshotRowFollowsTheRing() {
    ShellFixture f;
    QTableWidget* t = f.profilesUi().tblProfile;
    QVERIFY(t->isRowHidden(0));
    connectAndSettle(f);
    // The row follows the status handler, so the handler is called after each change of the
    // connection and before the row is checked.
    f.registration().handleBluetoothStatus();
    QVERIFY(!t->isRowHidden(0));
    // Rebuilding creates the rows anew, so the hidden state has to be worked out again from the
    // connection and not left at its starting value.
    f.settings().loadProfileList(); // a rebuild keeps it shown
    QVERIFY(!t->isRowHidden(0));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
    f.registration().handleBluetoothStatus();
    QVERIFY(t->isRowHidden(0));
}

void TestProfileLists::nothingSelected() {
    ShellFixture f;
    setDocument(f, workHome());
    Answers a;
    a.install(f);
    // Clears whatever selection is left after the document was loaded, since each button acts on
    // the selected row.
    f.profilesUi().tblProfile->clearSelection();
    const std::pair<QPushButton*, const char*> cases[] = {
        {f.profilesUi().btnRenameProfile, "Please select a profile to rename"},
        {f.profilesUi().btnDuplicateProfile, "Please select a profile to duplicate"},
        {f.profilesUi().btnDeleteProfile, "Please select a profile to delete"},
        {f.profilesUi().btnExport, "Please select a profile to export"},
        {f.profilesUi().btnImport, "Please select a profile to import"},
    };
    // Every message differs from the one before it, so a button that did nothing would leave the
    // wrong text in the toast and fail.
    for (const auto& [button, text] : cases) {
        button->click();
        QCOMPARE(f.settings().toast().text(), QString::fromUtf8(text));
    }
    // The missing selection is noticed before any prompt opens.
    QVERIFY(a.asked.isEmpty());
    QVERIFY(a.questions.isEmpty());
}

void TestProfileLists::protectedRowsRefused() {
    ShellFixture f;
    setDocument(f, workHome());
    Answers a;
    a.install(f);
    // Rename and delete are tried in turn on both names. Their messages differ, so each click has
    // to produce its own.
    for (const QString& name : {QStringLiteral("Default"), QStringLiteral("Ring Snapshot")}) {
        selectProfileRow(f, name);
        f.profilesUi().btnRenameProfile->click();
        QCOMPARE(f.settings().toast().text(), QStringLiteral("Cannot rename protected profile"));
        f.profilesUi().btnDeleteProfile->click();
        QCOMPARE(f.settings().toast().text(), QStringLiteral("Cannot delete protected profile"));
    }
    // "Ring Snapshot" cannot be duplicated without a ring.
    selectProfileRow(f, QStringLiteral("Ring Snapshot"));
    f.profilesUi().btnDuplicateProfile->click();
    QCOMPARE(f.settings().toast().text(),
             QStringLiteral("Cannot duplicate Ring Snapshot profile while disconnected to a device"));
    QVERIFY(a.asked.isEmpty());
    QVERIFY(a.questions.isEmpty());
    // After all the refusals the table still has its four rows in their old order. The snapshot
    // row is listed although it is hidden.
    QCOMPARE(rows(f), QStringList({"Ring Snapshot", "Default", "Work", "Home"}));
}

// Each case renames "Work" in a new window and compares the prompt, the toast, the table, the file
// and the document. The last part, after the loop, cancels the prompt.
void TestProfileLists::renameCases() {
    struct Case {
        const char* answer;
        const char* toast;   // empty: no message
        const char* listed;  // the rows after it
        const char* members; // the document's user profiles after it
    };
    // Protected names are matched after trimming and without regard to case, but a clash with
    // another profile is case-sensitive: "home" is accepted beside "Home", while "Home" is
    // refused. Giving the old name again counts as a success, and a blank answer ends silently. In
    // the "home" case the table reads "home,Home" and the document "Home,home", because the row
    // stays in place while the renamed member goes to the end.
    const Case cases[] = {
        {"Work", "Profile renamed successfully", "Work,Home", "Work,Home"},
        {"default", "Cannot rename to protected profile name", "Work,Home", "Work,Home"},
        {"DEFAULT", "Cannot rename to protected profile name", "Work,Home", "Work,Home"},
        {"  ring SNAPSHOT ", "Cannot rename to protected profile name", "Work,Home", "Work,Home"},
        {"home", "Profile renamed successfully", "home,Home", "Home,home"},
        {"Home", "Profile name already exists", "Work,Home", "Work,Home"},
        {"  Office  ", "Profile renamed successfully", "Office,Home", "Home,Office"},
        {"   ", "", "Work,Home", "Work,Home"},
        {"", "", "Work,Home", "Work,Home"},
    };
    for (const Case& c : cases) {
        ShellFixture f;
        setDocument(f, workHome());
        Answers a;
        a.texts << QString::fromUtf8(c.answer);
        a.install(f);
        QSignalSpy selectors(&f.settings(), &SettingsWindow::profilesChanged);
        selectProfileRow(f, QStringLiteral("Work"));
        f.profilesUi().btnRenameProfile->click();
        // The prompt is filled with the current name and is asked once, even when the answer is
        // then refused.
        QCOMPARE(a.asked, QStringList({"Rename Profile|Enter new profile name:|Work"}));
        QCOMPARE(f.settings().toast().text(), QString::fromUtf8(c.toast));
        QCOMPARE(rows(f).mid(2).join(QLatin1Char(',')), QString::fromUtf8(c.listed));
        QCOMPARE(fileKeys(f), QString::fromUtf8(c.members));
        QCOMPARE(f.settings().document().getProfilesFromSettings().join(QLatin1Char(',')),
                 QString::fromUtf8(c.members));
        const bool renamed = QByteArray(c.toast) == "Profile renamed successfully";
        // The signal has to come exactly when the rename succeeded, so lists elsewhere are not
        // refilled after a refusal.
        QCOMPARE(selectors.isEmpty(), !renamed);
        if (renamed) {
            // The records travel with the name.
            const QString now = QString::fromUtf8(c.answer).trimmed();
            const Json* p = f.settings().document().profile(now);
            QVERIFY(p);
            // Both records of "Work" must be found under the new name, which for "  Office  " is
            // the trimmed "Office".
            QCOMPARE(int(p->size()), 2);
            QCOMPARE((*p)["actionSwipeDown"]["keySequence"].get<std::string>(), std::string("Ctrl+S"));
        }
        if (QTest::currentTestFailed()) {
            qWarning("failed case: '%s'", c.answer);
            return;
        }
    }
    // Cancelled prompt: nothing.
    ShellFixture f;
    setDocument(f, workHome());
    Answers a;
    // No answer is queued, so the prompt returns no value, as if it had been cancelled.
    a.install(f);
    selectProfileRow(f, QStringLiteral("Work"));
    f.profilesUi().btnRenameProfile->click();
    QCOMPARE(f.settings().toast().text(), QString());
    QCOMPARE(rows(f).mid(2), QStringList({"Work", "Home"}));
}

// Shows the two orders side by side with three profiles: "Commute" takes the first user row in the
// table but comes last in the document.
void TestProfileLists::renameMovesToTheEnd() {
    ShellFixture f;
    Json doc = workHome();
    doc["Travel"] = Json::object();
    setDocument(f, doc);
    Answers a;
    a.texts << QStringLiteral("Commute");
    a.install(f);
    // The main window refills its selector from the document when told to.
    QStringList selector;
    // The list is read inside the slot, so it shows the document as it stands when the signal is
    // sent. A signal sent before the rename was finished would still give "Work".
    QObject::connect(&f.settings(), &SettingsWindow::profilesChanged, &f.settings(), [&] {
        selector = QStringList{QStringLiteral("Default")} + f.window->core().appSettings.getProfilesFromSettings();
    });
    selectProfileRow(f, QStringLiteral("Work"));
    f.profilesUi().btnRenameProfile->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Profile renamed successfully"));
    QCOMPARE(selector, QStringList({"Default", "Home", "Travel", "Commute"}));
    // The table keeps the row in place, renamed.
    QCOMPARE(rows(f).mid(2), QStringList({"Commute", "Home", "Travel"}));
    // The main window's own document was reloaded from the file.
    QVERIFY(&f.window->core().appSettings == &f.settings().document());
    QCOMPARE(fileKeys(f), QStringLiteral("Home,Travel,Commute"));
}

// A row without a member in the document can still be renamed and deleted. Both report success,
// while the file keeps its two profiles.
void TestProfileLists::renameOfUnsavedRow() {
    ShellFixture f;
    setDocument(f, workHome());
    // A row that is not a member of the document (never saved).
    QTableWidget* t = f.profilesUi().tblProfile;
    {
        // Adding an item makes the table report a change, which the window would take for an edit
        // of a name. The blocker covers just the insertion, so the clicks below behave as usual.
        const QSignalBlocker block(t);
        t->insertRow(t->rowCount());
        t->setItem(t->rowCount() - 1, 0, new QTableWidgetItem(QStringLiteral("Draft")));
    }
    Answers a;
    a.texts << QStringLiteral("Draft 2");
    a.confirms << true;
    a.install(f);
    selectProfileRow(f, QStringLiteral("Draft"));
    f.profilesUi().btnRenameProfile->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Profile renamed successfully"));
    QCOMPARE(rows(f).last(), QStringLiteral("Draft 2"));
    // Renaming the row must not create a member for it: neither "Draft" nor "Draft 2" is in the
    // file.
    QCOMPARE(fileKeys(f), QStringLiteral("Work,Home"));
    selectProfileRow(f, QStringLiteral("Draft 2"));
    f.profilesUi().btnDeleteProfile->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Profile deleted successfully"));
    QCOMPARE(rows(f).mid(2), QStringList({"Work", "Home"}));
}

// Runs each case in a new window, then tries two special sources: a "Default" that the document
// lacks, and the snapshot of a connected ring.
void TestProfileLists::duplicateCases() {
    struct Case {
        const char* source;
        const char* answer;
        const char* toast;
        const char* members;
    };
    // A clash is judged without regard to case here, unlike in a rename: both "home" and "WORK"
    // are refused. " Work 2 " is trimmed and added at the end, and a blank answer ends without a
    // message. "Default" may be copied although it cannot be renamed.
    const Case cases[] = {
        {"Work", "home", "Profile name already exists", "Default,Work,Home"},
        {"Work", "WORK", "Profile name already exists", "Default,Work,Home"},
        {"Work", "default", "Cannot use protected profile name", "Default,Work,Home"},
        {"Work", " Work 2 ", "Profile duplicated successfully", "Default,Work,Home,Work 2"},
        {"Default", "Default Copy", "Profile duplicated successfully", "Default,Work,Home,Default Copy"},
        {"Work", " ", "", "Default,Work,Home"},
    };
    for (const Case& c : cases) {
        ShellFixture f;
        setDocument(f, workHome());
        Answers a;
        a.texts << QString::fromUtf8(c.answer);
        a.install(f);
        selectProfileRow(f, QString::fromUtf8(c.source));
        f.profilesUi().btnDuplicateProfile->click();
        // The prompt proposes the source name with " Copy" added, for example "Work Copy".
        QCOMPARE(a.asked, QStringList({QStringLiteral("Duplicate Profile|Enter name for duplicated profile:|") +
                                       QString::fromUtf8(c.source) + QStringLiteral(" Copy")}));
        QCOMPARE(f.settings().toast().text(), QString::fromUtf8(c.toast));
        SettingsDocument reread(f.settings().document().path());
        reread.load();
        QStringList keys;
        // Walks over the raw members because getProfilesFromSettings() leaves out "Default", which
        // the expected lists contain.
        for (auto it = reread.json().begin(); it != reread.json().end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys.join(QLatin1Char(',')), QString::fromUtf8(c.members));
        if (QByteArray(c.toast) == "Profile duplicated successfully") {
            const QString made = QString::fromUtf8(c.answer).trimmed();
            QCOMPARE(rows(f).last(), made);
            // Both sides come from the file, so this also shows that the copy was saved with its
            // records.
            QCOMPARE_JSON(*reread.profile(made), *reread.profile(QString::fromUtf8(c.source)));
            // A deep copy: changing the copy leaves the source alone.
            SettingsDocument& d = f.settings().document();
            (*d.profile(made))["x"] = 1;
            QVERIFY(!d.profile(QString::fromUtf8(c.source))->contains("x"));
        }
        if (QTest::currentTestFailed()) {
            qWarning("failed case: %s as '%s'", c.source, c.answer);
            return;
        }
    }

    // "Default" absent from the document: the copy is an empty profile.
    ShellFixture f;
    Json doc = workHome();
    // The "Default" row is there without a member behind it, so it can still be selected and used
    // as a source.
    doc.erase("Default");
    setDocument(f, doc);
    Answers a;
    a.texts << QStringLiteral("Default Copy");
    a.install(f);
    selectProfileRow(f, QStringLiteral("Default"));
    f.profilesUi().btnDuplicateProfile->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Profile duplicated successfully"));
    QCOMPARE_JSON(*f.settings().document().profile(QStringLiteral("Default Copy")), Json::object());

    // With a ring, "Ring Snapshot" can be duplicated.
    connectAndSettle(f);
    f.registration().handleBluetoothStatus();
    // The first answer has already been used up, so this one is next in the list.
    a.texts << QStringLiteral("From the ring");
    selectProfileRow(f, QStringLiteral("Ring Snapshot"));
    f.profilesUi().btnDuplicateProfile->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Profile duplicated successfully"));
    QCOMPARE_JSON(*f.settings().document().profile(QStringLiteral("From the ring")),
                  *f.settings().document().profile(QStringLiteral("Ring Snapshot")));
    (void)QCoro::waitFor(f.window->core().link.handleRemoveDevice());
}

// Clicks delete twice, answering "no" and then "yes". The first click must leave the table, the
// file, the toast and the signal count as they were.
void TestProfileLists::deleteAsksFirst() {
    ShellFixture f;
    setDocument(f, workHome());
    Answers a;
    a.confirms << false << true;
    a.install(f);
    QSignalSpy selectors(&f.settings(), &SettingsWindow::profilesChanged);
    selectProfileRow(f, QStringLiteral("Work"));
    f.profilesUi().btnDeleteProfile->click();
    QCOMPARE(a.questions, QStringList({"Are you sure you want to delete the selected profile?"}));
    QCOMPARE(rows(f).mid(2), QStringList({"Work", "Home"}));
    QCOMPARE(fileKeys(f), QStringLiteral("Work,Home"));
    QCOMPARE(f.settings().toast().text(), QString());
    QVERIFY(selectors.isEmpty());

    // The row is not selected again, so this also shows that a refused question keeps the
    // selection.
    f.profilesUi().btnDeleteProfile->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Profile deleted successfully"));
    QCOMPARE(rows(f).mid(2), QStringList({"Home"}));
    QCOMPARE(fileKeys(f), QStringLiteral("Home"));
    QCOMPARE(selectors.count(), 1);
}

void TestProfileLists::failedSavesKeepTheTable() {
    ShellFixture f;
    setDocument(f, workHome());
    Answers a;
    // Taken in click order: "Office" answers the rename and "Work 2" the duplicate. The single
    // "yes" is for the delete.
    a.texts << QStringLiteral("Office") << QStringLiteral("Work 2");
    a.confirms << true;
    a.install(f);
    // Comes after the document was loaded, so the window starts from a full list and the first
    // save to fail is the one made by the rename.
    breakSaving(f);
    SettingsDocument& d = f.settings().document();

    selectProfileRow(f, QStringLiteral("Work"));
    f.profilesUi().btnRenameProfile->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Failed to save settings"));
    // The table is changed after a successful save, so it still shows "Work" although the document
    // in memory already has "Office".
    QCOMPARE(rows(f).mid(2), QStringList({"Work", "Home"}));
    QVERIFY(d.contains(QStringLiteral("Office"))); // the change stays in memory

    selectProfileRow(f, QStringLiteral("Home"));
    f.profilesUi().btnDuplicateProfile->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Failed to save settings"));
    QCOMPARE(rows(f).mid(2), QStringList({"Work", "Home"}));
    QVERIFY(d.contains(QStringLiteral("Work 2")));

    selectProfileRow(f, QStringLiteral("Home"));
    f.profilesUi().btnDeleteProfile->click();
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Failed to save settings"));
    // The row of "Home" stays too, since its deletion could not be saved.
    QCOMPARE(rows(f).mid(2), QStringList({"Work", "Home"}));
}

// Changes the items from code, which sends the table's change signal even though the cells cannot
// be edited by hand. That is how the check behind the signal is reached.
void TestProfileLists::itemGuard() {
    ShellFixture f;
    setDocument(f, workHome());
    QTableWidget* t = f.profilesUi().tblProfile;
    QSignalSpy selectors(&f.settings(), &SettingsWindow::profilesChanged);

    t->item(1, 0)->setText(QStringLiteral("Standard"));
    // The refused text is replaced by the fixed name of the protected row.
    QCOMPARE(t->item(1, 0)->text(), QStringLiteral("Default"));
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Cannot rename protected profile"));
    t->item(0, 0)->setText(QStringLiteral("RING SNAPSHOT")); // same name, other case: allowed
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("RING SNAPSHOT"));
    // One signal, for the accepted change of case. Neither the refused text nor putting the old
    // one back adds to it.
    QCOMPARE(selectors.count(), 1);

    // A user row turned into a protected name that another row has.
    f.settings().profiles().handleProfileItemDoubleClicked(t->item(2, 0));
    t->item(2, 0)->setText(QStringLiteral("default"));
    // The double click just before let the window note "Work" as the old text, and that is what is
    // put back.
    QCOMPARE(t->item(2, 0)->text(), QStringLiteral("Work"));
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Cannot rename to protected profile name"));
    t->item(3, 0)->setText(QStringLiteral("DEFAULT")); // never double-clicked: empty text
    QCOMPARE(t->item(3, 0)->text(), QString());

    t->item(2, 0)->setText(QStringLiteral("Work again"));
    // The second signal belongs to "Work again". The two refused names in between sent none.
    QCOMPARE(selectors.count(), 2);
}

void TestProfileLists::applications() {
    QTemporaryDir apps;
    const QString first = apps.filePath(QStringLiteral("first.tool.sh"));
    const QString editor = apps.filePath(QStringLiteral("Editor"));
    for (const QString& path : {first, editor}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The callback stores the two paths before the window is built, so the table has to fill
    // itself from the preference.
    ShellFixture f([&] { prefs::setApps({first, editor}); });
    QTableWidget* t = f.appsUi().tblApp;
    QVERIFY(!f.sui().tabApps->isHidden());
    QCOMPARE(t->columnCount(), 3);
    QCOMPARE(t->columnWidth(0), 30);
    QCOMPARE(t->columnWidth(1), 150);
    QCOMPARE(t->columnWidth(2), 220);
    QVERIFY(t->horizontalHeader()->isHidden());
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(t->rowCount(), 2);
    // The name ends at the first dot of the file name: "first.tool.sh" gives "first", not
    // "first.tool". "Editor" has no dot and is shown whole.
    QCOMPARE(t->item(0, 1)->text(), QStringLiteral("first"));
    QCOMPARE(t->item(0, 2)->text(), first);
    QCOMPARE(t->item(0, 0)->text(), QString());
    QVERIFY(!t->item(0, 0)->icon().isNull());
    QCOMPARE(t->item(1, 1)->text(), QStringLiteral("Editor"));

    Json doc = workHome();
    // A profile with the same name as an application, there to show that deleting the application
    // removes its profile as well.
    doc["Editor"] = Json::object({{"actionSwipeUp", record("Ctrl+E")}});
    setDocument(f, doc);

    QStringList fileDialog;
    Prompts& p = f.settings().prompts();
    p.openFileName = [&](QWidget*, const QString& title, const QString&, const QString& filter) {
        fileDialog << title + QLatin1Char('|') + filter;
        // The first dialog returns a path and later ones an empty string, which stands for a
        // cancelled choice.
        return fileDialog.size() == 1 ? first : QString();
    };
    QList<bool> answers = {false, true};
    QStringList questions;
    p.confirm = [&](const QString& text) {
        questions << text;
        // Taking from an empty list is not allowed, so this serves exactly the two questions the
        // test expects.
        return answers.takeFirst();
    };
    QSignalSpy selectors(&f.settings(), &SettingsWindow::profilesChanged);

    f.appsUi().btnAddApp->click(); // duplicates are not checked
    QCOMPARE(fileDialog, QStringList({"Open File|All Files (*);"}));
    QCOMPARE(t->rowCount(), 3);
    // The same path may appear twice; the preference follows the table, with the new entry at the
    // end.
    QCOMPARE(prefs::apps(), QStringList({first, editor, first}));
    QCOMPARE(selectors.count(), 1);
    f.appsUi().btnAddApp->click(); // cancelled
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(selectors.count(), 1);

    t->clearSelection();
    f.appsUi().btnDeleteApp->click(); // nothing selected: silent
    QVERIFY(questions.isEmpty());
    // Row 1 is "Editor", the application that has a profile in the document.
    t->selectRow(1);
    f.appsUi().btnDeleteApp->click(); // "No"
    QCOMPARE(questions, QStringList({"Are you sure you want to delete the selected application?"}));
    QCOMPARE(t->rowCount(), 3);
    f.appsUi().btnDeleteApp->click(); // "Yes"
    QCOMPARE(f.settings().toast().text(), QStringLiteral("Application deleted successfully"));
    // Just the selected entry goes, and both entries for the first tool stay.
    QCOMPARE(prefs::apps(), QStringList({first, first}));
    QVERIFY(!f.settings().document().contains(QStringLiteral("Editor")));
    QCOMPARE(fileKeys(f), QStringLiteral("Work,Home"));
    // One signal came from adding and one from deleting. The cancelled dialog, the click without a
    // selection and the "no" sent none.
    QCOMPARE(selectors.count(), 2);
}

QTEST_MAIN(TestProfileLists)
#include "test_profilelists.moc"
