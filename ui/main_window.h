// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The main window: a small always-on-top window captioned "Timer". Its
// look is the Designer form main_window.ui; this class ties the controls to
// the seconds counter it owns.
//
// How a click or a tick becomes a new display: every handler is connected
// through the error guard. A handler changes the window's state (the
// counter it owns, the size, the running state) and then calls render(),
// the one place that shows that state: the time on the display, its
// colours, the picture buttons' latched and enabled states and accessible
// names, the window's size, whether the tick timer sleeps, and the snapshot
// a save writes. A change of the count is an operation on the counter
// handed to apply(); the adjustment buttons and "Set" are wired to their
// operations from one table. The tick timer fires once for every second
// that passed since the window was created; until its first tick, or a
// count restored from the settings, the display shows its designed text
// " 88:88 ". Once the display shows the count, the timer sleeps whenever
// the count is stopped and wakes on Start, on its old rhythm.
//
// The display's colours follow the state and the theme: yellow while
// running, the button colour while stopped, with digits that read on both.
// Where the window stands and what size it has belong to its frame
// (window_frame.h), which render() tells what the window shows.
//
// What a close saves (the count, the position, "Count down") is kept in a
// snapshot as it changes, which a termination signal saves from its own
// thread without waiting for this one. Every save, whatever asks for it,
// goes through save(), which also decides how a failure is told. A close
// saves first; when the save fails the error is reported and the window
// stays open, and when it gets through the window closes and emits closed().
//
// The form's designed fonts (designed_font.h) are taken as the form sets
// them: the window's own the moment its pixel size is set, which setupUi
// does before it makes any control, and the controls' once they exist.
//
// The picture buttons take no focus; Alt+S starts and stops, Alt+E unfolds
// and folds the panel, in either size. Whatever has the focus, a screen
// reader is told once what a press changed: the count started or stopped,
// the panel unfolded or folded, the new time after an adjustment, a count
// down that reached zero (spoken_notice.h). F1 and "Help" open the help viewer
// at the help file's contents; "About" names the program and its copyright.
//
// The window has two sizes. Compact shows only the top strip (the display
// and the two picture buttons); expanded shows every control. Both are as
// wide as the display where a long count widens it. The counter
// cannot be started while expanded, nor the window expanded while running.

#include "core/seconds_counter.h"
#include "persistence/settings_snapshot.h"
#include "platform/time/timer.h"

#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class MainWindow;
}

namespace kelvaro::ui {

class PanelFields;
class SpokenNotice;
class WindowFrame;

class MainWindow : public QWidget {
    Q_OBJECT

public:
    // Where the window's saves meet the program's end (program_end.h), which
    // lets one end save, once. `closeThrough` is handed the close's save,
    // runs it unless an end has saved already, and answers whether the
    // window may close. `saveOnEnd` is handed the save an end from any
    // thread runs, the moment the settings are loaded, before a box about
    // them can hold the window's thread, and an empty one as the window goes.
    // Without them a close just saves.
    struct ProgramEndLink {
        std::function<bool(const std::function<bool()>& save)> closeThrough;
        std::function<void(std::function<bool()> save)> saveOnEnd;
    };

    // The settings are loaded from `settingsFile` at once and saved there at
    // close; `helpFile` is looked up, relative to the working folder of the
    // moment, when help is asked for. The clock is for tests; the program
    // runs on the boot clock.
    MainWindow(const persistence::SettingsLocation& settingsFile, const QString& helpFile,
               platform::Timer::Clock clock = {}, ProgramEndLink endLink = {});
    ~MainWindow() override;

    bool isRunning() const { return counter_.isRunning(); }
    bool isExpanded() const { return expanded_; }

    // Whether the window's present size shows that control of its own: the
    // compact size shows only the display and the picture buttons.
    bool shows(const QWidget& control) const;

    // Unfolds the panel and fills the fields with the count; does nothing
    // while the count runs.
    void expand();
    void collapse();

    // Shows the window above the others and gives it the focus, as when the
    // program is started again while it runs. `activate`, when given, asks
    // the desktop for the focus in a way of its own and answers whether it
    // could; else, or when it could not, Qt asks.
    void comeForward(const std::function<bool()>& activate = {});

    // Why the settings are saved.
    enum class SaveReason {
        // The window's close, on its thread: a failure is shown in the error
        // box once the end has let go, and the window stays open.
        Close,
        // The session manager's request to save, on the window's thread. No
        // one may be there to answer a box, so a failure goes to standard
        // error, and the program goes on.
        SessionEnd,
        // The program's end, on any thread, while the window's own may be
        // busy or stuck: nothing but the snapshot is touched, and a failure
        // goes to standard error.
        End,
    };
    // The one way into the save. Settings the last save wrote are not
    // written again. Answers whether the settings are saved.
    bool save(SaveReason reason);

Q_SIGNALS:
    void closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    using Operation = std::function<void(core::SecondsCounter&)>;

    void applyDesignedFonts();
    void connectControls();
    persistence::LoadedSettings restoreSettings();
    void apply(const Operation& operation);
    void adjust(const Operation& operation);
    void tick(std::int64_t count);
    void toggleRunning();
    void setRunning(bool running);
    void toggleExpanded();
    void setFromFields(core::SecondsCounter& counter) const;
    void showHelp();
    void showAbout();
    void tellWhySaveFailed(SaveReason reason, const std::exception_ptr& failure) const;

    void render();
    void showTime();
    void showColours();
    persistence::Settings currentSettings() const;
    QSize contentSize() const;
    void coverOutsideTheStrip();
    bool isInTheStrip(const QWidget& control) const;
    void tellWhatShows();
    QString spokenCount() const;

    std::unique_ptr<Ui::MainWindow> ui_;
    bool formReady_ = false; // the controls and the timer exist
    core::SecondsCounter counter_;
    bool expanded_ = false;
    bool displayShowsCount_ = false;
    persistence::SettingsSnapshot snapshot_;
    QString helpFile_;
    platform::Timer* tickTimer_ = nullptr;
    // Plain window background over what a compact window shows outside
    // the strip, and what it was last laid for: the fold, the window's size
    // and the display's place.
    struct StripCoverPlan {
        bool expanded = false;
        QSize window;
        QRect display;
        bool operator==(const StripCoverPlan&) const = default;
    };
    QWidget* stripCover_ = nullptr;
    std::optional<StripCoverPlan> stripCoverPlan_;
    WindowFrame* frame_ = nullptr;
    SpokenNotice* notice_ = nullptr;
    PanelFields* fields_ = nullptr;
    ProgramEndLink endLink_;
    // Read once, for the line a failed save writes from any thread.
    const QString programName_;
};

} // namespace kelvaro::ui
