// The main window of the program `vidmora`: a borderless window with its own
// title strip and frame buttons, the video panel the player draws into, the
// play bar, the play list panel and the source view, laid out by fixed
// formulas of its size at every size change. It owns AppState, the server
// link, the player, the play history and the workers, and binds the source
// and playback seams to its real controls. Its states: normal, maximised (to the work area),
// full screen (the video over the whole screen, the play bar sliding away
// under a still pointer, which hides after a while), minimised.
//
// Thread contract: UI thread only; it needs the EventLoop and the display
// connection for its whole life. Nothing here blocks: the connect, the link
// and redirect requests, the banner and statistics fetches run on workers
// and their results come back through the loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/home_screen.h"
#include "app/host_panel.h"
#include "app/main_layout.h"
#include "app/notice_window.h"
#include "app/play_bar.h"
#include "app/player_keys.h"
#include "app/search_binding.h"
#include "app/title_strip.h"
#include "platform/file_dialog.h"
#include "platform/window.h"
#include "platform/worker.h"
#include "playback/history_keeper.h"
#include "playback/play_session.h"
#include "playback/subtitle_text.h"
#include "playback/player.h"
#include "source/app_seams.h"
#include "source/server_autostart.h"
#include "source/server_link.h"
#include "source/source_context.h"
#include "toolkit/controls/list_view.h"
#include "updater/update_signature.h"

namespace vidmora::app {

class MainWindow {
public:
    struct Options {
        std::string serverAddress;     // empty: the settings' server
        std::uint16_t serverPort = 0;  // 0: the settings' port
        // Start a server of our own when the link is refused and the
        // settings allow it (the program does; tests bring their server).
        bool startOwnServer = false;
        // The statistics page's address; empty: the built-in one.
        std::string statisticsAddress;
        // The key updates must be signed with; none: updates are off.
        std::optional<updater::PublicKey> updateKey;
    };
    // Creates the window and runs its creation steps; null when the window
    // cannot be made.
    static std::unique_ptr<MainWindow> Create(const Options& options);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // The size-changed event: the layout pass.
    void OnMainWindowSized();
    void OnMinimiseClicked();
    void OnMaximiseClicked();
    // Ends the player this client started, every process of the player's
    // name and every other copy of this program, then this program.
    void OnCloseClicked();
    void ToggleFullScreen();
    void ToggleListPanel();
    void OnSourceViewClicked();
    void OnVideoPanelMouseMove(int x, int y);
    void OnHideMouseTick();
    void OnWindowButtonReleased();
    // A key press that reached the window or one of its panels: true when
    // it was one of the player's keys (player_keys.h) and was done.
    bool OnPlayerKey(const PlayerKeyPress& press);
    // Whether an edit box of a panel has the keys.
    bool EditBoxEditing();
    // Asks for the video file after the chosen row of the play list and
    // selects its row; false when none follows.
    bool PlayNextFile();
    void CycleAudioTracks();
    // Opens the updater for the home data's newer version, as a modal
    // window (updater_binding.h).
    void OpenUpdater();
    // Loads a subtitle file into the film that plays: a private UTF-8 copy
    // made on a worker, then "sub_load" and "sub_file" to show it.
    void LoadSubtitleFile(const std::filesystem::path& file);
    // The next of the film's loaded subtitles, then none, then the first.
    void CycleSubtitles();

    AppState state;
    AppSeams seams;
    ServerLink link;

    platform::Window& window() { return *window_; }
    platform::Window& videoPanel() { return *videoPanel_; }
    Player& player() { return *player_; }
    SourceContext& source() { return *source_; }
    PlaybackContext& playback() { return *playback_; }
    const std::optional<updater::PublicKey>& updateKey() const { return updateKey_; }

    // Declared after the windows they live on, so they go first.
    TitleStrip titleStrip;
    HomeScreen home;
    HostPanel listPanel;
    toolkit::ListView subfileList;
    PlayBar playBar;
    NoticeWindow notice;
    // The search bar's search; it uses the home screen and the notices.
    std::unique_ptr<SearchBinding> searchBinding;

    // Called after the close button's work, before the window goes (tests
    // watch it); the program then leaves its loop.
    std::function<void()> onClosed;

private:
    MainWindow() = default;
    bool Build(const Options& options);
    void BindSeams();
    void BindHandlers();
    void Start(const Options& options);
    platform::LResult HitTestProc(platform::Message message, platform::WParam wparam, platform::LParam lparam);
    // The border bands lie over the panels at the window's edges: each
    // panel answers them for the main window, and the press there sizes it.
    void ForwardBorderBands(platform::Window& panel);
    // The player's keys reach the main window whichever panel has the focus.
    void ForwardPlayerKeys(platform::Window& panel);
    void OpenInputMethodAfterFirstFrame();
    void ShowPointer();
    void HidePointer();
    // Where the user left off: the film of a play start, its position at
    // each tick, the resume point the history answers.
    void NoteFilmStarted(int quality);
    void NoteFilmProgress();
    void NoteFilmStopped();
    void ResumeAt(long long seconds);
    // Seeks the film to a resume point that lies within what its player opened.
    void SeekToResumePoint(long long seconds);
    bool FilmPlayerAnswered() const;
    // The home screen's "继续观看" rows from the history, and a play on.
    void ShowContinueRows();
    void PlayOn(std::size_t index);
    void ShowSubtitleCopy(const std::shared_ptr<PrivateSubtitleCopy>& copy);
    // The subtitle files the server lists for the film of a play start are
    // fetched on a worker and loaded into the film's player once it runs;
    // the first of them is shown.
    void LoadFilmSubtitles(int quality);
    void ShowPendingFilmSubtitles();

    std::unique_ptr<platform::Window> window_;
    std::unique_ptr<platform::Window> videoPanel_;
    // After the windows: it goes first and closes a chooser still open.
    platform::OpenFileDialog torrentChooser_;
    platform::WindowProcedure oldWindowProc_;
    platform::SupersedingWorker linkWorker_;
    platform::SupersedingWorker playStart_;
    platform::SupersedingWorker statisticsFetch_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<SourceContext> source_;
    std::unique_ptr<PlaybackContext> playback_;
    std::unique_ptr<ServerAutostart> autostart_;
    std::unique_ptr<HistoryKeeper> history_;
    // The player before the film's start (its answers are not the film's),
    // and the resume point waiting for the film's player to tell its length.
    pid_t playerBeforeFilm_ = 0;
    std::optional<long long> pendingResume_;
    std::vector<HistoryEntry> continueFilms_;  // the rows of "继续观看"
    // The subtitle files loaded into the player `player` (its file
    // subtitles 0, 1, ...), the one shown (-1: none), and their copies.
    struct LoadedSubtitles {
        pid_t player = 0;
        int shown = -1;
        std::vector<std::shared_ptr<PrivateSubtitleCopy>> copies;
    } subtitles_;
    platform::SupersedingWorker subtitleLoad_;
    // The film's subtitles from the server, waiting for a player other than
    // `before` (the one running when the film was asked for).
    struct PendingFilmSubtitles {
        pid_t before = 0;
        std::vector<std::shared_ptr<PrivateSubtitleCopy>> copies;
    };
    std::optional<PendingFilmSubtitles> pendingFilmSubtitles_;
    platform::SupersedingWorker filmSubtitles_;
    bool built_ = false;
    // Until then the player's output leaves the shown notice open.
    std::chrono::steady_clock::time_point keepNoticeUntil_{};
    std::optional<updater::PublicKey> updateKey_;
    // Work posted to the loop for the window is dropped once it has gone.
    platform::Lifetime lifetime_;
};

}  // namespace vidmora::app
