#pragma once
// The real main window (ShellFixture) with helpers that drive the gesture
// editor as a user does: put profiles into the settings file, pick a
// profile, open a gesture's page and click its button.

#include "shell/shellfixture.h"

#include "editor/actioneditor.h"
#include "editor/gesturemenu.h"
#include "editor/macroeditor.h"
#include "editor/profileselector.h"
#include "onringui/viewswitch.h"
#include "store/settings_document.h"

#include <QComboBox>
#include <QPushButton>

namespace varek::testing {

using Json = nlohmann::ordered_json;

inline Json parseJson(const char* text) {
    return Json::parse(text);
}

// JSON as compact text, for comparisons.
inline QString jtext(const Json& j) {
    return QString::fromStdString(j.dump());
}

// The document as the settings file holds it now.
inline Json documentOnDisk(const QString& path) {
    SettingsDocument d(path);
    d.load();
    return d.json();
}

struct EditorFixture : ShellFixture {
    explicit EditorFixture(const std::function<void()>& beforeWindow = {}) : ShellFixture(beforeWindow) {
        window->show();
    }

    SettingsDocument& document() { return window->core().appSettings; }
    Json onDisk() { return documentOnDisk(store.settingsPath()); }

    // Writes `doc` as the settings file and refills the selectors.
    void useDocument(const Json& doc) {
        document().setJson(doc);
        QVERIFY(document().save());
        window->selector().initComboBoxes();
    }

    void selectProfile(const QString& name) {
        const int i = ui().cmbProfile->findText(name);
        QVERIFY2(i >= 0, qPrintable(name));
        ui().cmbProfile->setCurrentIndex(i);
        QCOMPARE(window->jsonKey(), name);
    }

    // Opens the page that lists `key` (with the switch for the second page
    // of Touch or Air) and clicks the gesture's button.
    void selectGesture(const QString& key) {
        GestureMenu& menu = window->menu();
        QString pageName;
        for (const GesturePage& page : gesturePages())
            for (const GestureButtonSpec& button : page.buttons)
                if (key == QLatin1String(button.key))
                    pageName = QString::fromLatin1(page.name);
        QVERIFY2(!pageName.isEmpty(), qPrintable(key));
        QPushButton* mode = nullptr;
        if (pageName == QLatin1String("System"))
            mode = ui().btnSystem;
        else if (pageName == QLatin1String("Cursor"))
            mode = ui().btnCursor;
        else if (pageName == QLatin1String("Navigation"))
            mode = ui().btnNavigation;
        else if (pageName.startsWith(QLatin1String("Touch")))
            mode = ui().btnTouch;
        else
            mode = ui().btnAir;
        QTest::mouseClick(mode, Qt::LeftButton);
        if (pageName == QLatin1String("Touch ModTouch") || pageName == QLatin1String("Air AirTouch"))
            QTest::mouseClick(menu.btnStandard, Qt::LeftButton);
        QPushButton* b = menu.button(key);
        QVERIFY(b && b->isVisible());
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(menu.selectedSetting, key);
    }

    // The stored record of a gesture in a profile (in memory).
    Json record(const QString& profile, const QString& key) {
        const Json* p = document().profile(profile);
        if (!p || !p->contains(key.toStdString()))
            return Json();
        return (*p)[key.toStdString()];
    }

    void save() { QTest::mouseClick(actionUi().btnSave, Qt::LeftButton); }
    QString toastText() { return window->toast().text(); }
};

} // namespace varek::testing
