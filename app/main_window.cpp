#include "app/main_window.h"
#include "app/updater_binding.h"

#include "platform/input_method.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "app/app_art.h"
#include "app/list_look.h"
#include "app/torrent_subtitles.h"
#include "base/xdg_dirs.h"
#include "platform/clipboard_text.h"
#include "platform/cursor.h"
#include "platform/event_loop.h"
#include "platform/file_dialog.h"
#include "platform/file_drop.h"
#include "platform/input.h"
#include "platform/move_resize.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "playback/play_history.h"
#include "playback/player_output.h"
#include "source/builtin_settings.h"
#include "source/link_input.h"
#include "source/play_answer.h"
#include "source/tcp_link_transport.h"
#include "source/user_settings.h"
#include "text/encoding.h"
#include "toolkit/core/handles.h"
#include "web/fetch_winhttp.h"

namespace vidmora::app {
namespace {

constexpr std::uintptr_t kPlaybackTimer = 1;   // the play bar's tick
constexpr std::uintptr_t kHideMouseTimer = 2;  // full screen only
constexpr unsigned kPlaybackTickMs = 500;
constexpr unsigned kHideMouseMs = 6000;
// Without any file chooser the torrent button would do nothing at all.
constexpr const char* kNoFileChooserNotice = "未找到文件选择器,请安装 zenity 或 kdialog";
// The home screen's "继续观看" group lists this many films at most.
constexpr int kContinueRows = 10;
constexpr const char* kNoFilmForSubtitleNotice = "请先播放影片,再拖入字幕文件";
constexpr const char* kUnreadableSubtitleNotice = "字幕文件无法读取";
constexpr const char* kHistoryMovedAsideNotice = "播放记录已损坏,已移到一旁并重新开始记录";

// The name of this program's executable file, as the close button ends
// every copy of it.
std::string OwnExecutableName() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("vidmora") : self.filename().string();
}

// A key press as the player's keys read it: bit 30 of the message marks a
// held key's repeat; Ctrl held makes it some other shortcut (Alt comes as a
// system key, which never reaches the player's keys).
PlayerKeyPress KeyPressOf(platform::WParam wparam, platform::LParam lparam) {
    return PlayerKeyPress{.virtualKey = static_cast<int>(wparam),
                          .repeat = ((static_cast<std::uint64_t>(lparam) >> 30) & 1) != 0,
                          .withModifier = platform::GetAsyncKeyState(platform::VK_CONTROL) != 0};
}

}  // namespace

std::unique_ptr<MainWindow> MainWindow::Create(const Options& options) {
    std::unique_ptr<MainWindow> w(new MainWindow);
    if (!w->Build(options)) return nullptr;
    return w;
}

bool MainWindow::Build(const Options& options) {
    platform::WindowOptions o;
    o.bounds = {kInitialWindowPosition.x, kInitialWindowPosition.y, kInitialWindowSize.width,
                kInitialWindowSize.height};
    o.title = Gbk("Vidmora媒体");
    o.borderless = true;
    o.double_clicks = true;
    o.background = 0x101214;
    window_ = platform::Window::Create(o);
    if (!window_) return false;
    link.address = Settings().serverAddress;
    link.port = Settings().linkPort;
    if (!options.serverAddress.empty()) link.address = options.serverAddress;
    if (options.serverPort) link.port = options.serverPort;
    updateKey_ = options.updateKey;

    const platform::Size size = window_->ClientSize();
    const MainLayout layout = LayOutMainWindow(size, false, false);

    // The video panel first, so that the panels made after it lie above it.
    platform::WindowOptions video;
    video.parent = window_.get();
    video.bounds = layout.videoPanel;
    video.visible = true;
    video.background = 0x000000;
    // A double click on the film toggles full screen.
    video.double_clicks = true;
    videoPanel_ = platform::Window::Create(video);
    if (!videoPanel_) return false;

    // The three hosts and their controls: the source view, the play list,
    // the play bar with its quality group; then the title strip.
    if (!home.Build(*window_, layout, size.width, size.height)) return false;
    toolkit::AttachOptions listLook = HostPanel::PlainLook();
    listLook.colour = toolkit::Rgb(0, 0, 0);
    if (!listPanel.Create(*window_, layout.listPanel, listLook)) return false;
    subfileList.CreateListView(listPanel.port(), 0, 0, 310, size.height - 121,
                               ListLook(toolkit::MakeArgb(toolkit::Rgb(35, 35, 35), 254)));
    subfileList.InsertColumn(1, Gbk("节点名称"), 300);
    state.source.preferredQuality = 1;
    if (!playBar.Build(*window_, layout, size.width)) return false;
    if (!titleStrip.Build(*window_, layout)) return false;
    notice.SetOwner(window_.get());

    player_ = std::make_unique<Player>(state.player, state.source, seams,
                                       [this](const Text& t) { SendToServer(link, t); });
    source_ = std::make_unique<SourceContext>(SourceContext{state.source, seams, link, linkWorker_});
    playback_ = std::make_unique<PlaybackContext>(PlaybackContext{
        state.player, state.source, seams, *player_,
        [this] { return static_cast<unsigned long>(videoPanel_->Handle()); }, playStart_});
    history_ = std::make_unique<HistoryKeeper>(std::filesystem::path(), [this] {
        Call(seams.showNotice, Gbk(kHistoryMovedAsideNotice));
    });
    BindSeams();
    BindHandlers();
    built_ = true;
    OnMainWindowSized();
    // Each panel composes once, whole; the window's first expose shows it.
    for (HostPanel* panel : {&titleStrip.panel, &home.panel, &listPanel, &playBar.panel})
        panel->ReleaseComposition();
    window_->Show();
    Start(options);
    return true;
}

MainWindow::~MainWindow() {
    // Results still on their way are dropped from here on.
    linkWorker_.Stop();
    playStart_.Stop();
    subtitleLoad_.Stop();
    filmSubtitles_.Stop();
    statisticsFetch_.Stop();
    if (window_ && window_->IsAlive()) {
        window_->KillTimer(kPlaybackTimer);
        window_->KillTimer(kHideMouseTimer);
    }
    notice.Close();
    // The player ends before the panel it draws into.
    player_.reset();
    subfileList.Destroy();
    ShowPointer();
}

void MainWindow::BindSeams() {
    seams.showNotice = [this](const Text& t) {
        state.notice.noticeText = t;
        notice.Show(t);
    };
    seams.closeNotice = [this] {
        if (std::chrono::steady_clock::now() < keepNoticeUntil_) return;
        notice.Close();
    };
    seams.linkBoxText = [this] { return titleStrip.linkBox.EditText(); };
    seams.setLinkBoxText = [this](const Text& t) { titleStrip.linkBox.EditText(t); };
    seams.requestClipboardText = [this](std::function<void(const Text&)> arrived) {
        platform::RequestClipboardText(lifetime_.Token(),
                                       [arrived = std::move(arrived)](const std::string& text) { arrived(text); });
    };
    seams.chooseTorrentFile = [this](std::function<void(const std::filesystem::path&)> chosen) {
        torrentChooser_.Open(*window_, Gbk("BT种子|*.torrent"), Gbk("打开种子"),
                             [this, chosen = std::move(chosen)](const platform::OpenFileDialogResult& r) {
                                 if (r.outcome == platform::FileDialogOutcome::kNoDialog) {
                                     Call(seams.showNotice, Gbk(kNoFileChooserNotice));
                                 } else if (r.outcome == platform::FileDialogOutcome::kChosen && chosen) {
                                     chosen(r.path);
                                 }
                             });
    };
    seams.setQualityButtonDisabled = [this](int button, bool disabled) {
        playBar.SetQualityButtonDisabled(button, disabled);
    };
    seams.showQualityPictures = [this](int quality) { playBar.ShowQualityPictures(quality); };
    seams.showCacheModePictures = [this](bool large) { playBar.ShowCacheModePictures(large); };
    seams.fillSubfileList = [this](const TextList& names) {
        subfileList.DeleteAllItems();
        for (const Text& name : names) subfileList.InsertItem(toolkit::ListView::NewItem{.text = name, .repaint = true});
    };
    seams.subfileListCurrentRow = [this] { return subfileList.CurrentItem(); };
    seams.resultListCurrentRow = [this] { return home.CurrentResultRow(); };
    seams.hideSourcePanel = [this] { home.panel.window().Hide(); };
    seams.setTimeLabelText = [this](const Text& t) { playBar.timeLabel.Caption(GbkToU16(t)); };
    seams.handleHomeData = [this] { home.HandleHomeData(); };
    seams.startPlaySession = [this](int quality) {
        StartPlaySession(*playback_, quality);
        NoteFilmStarted(quality);
        LoadFilmSubtitles(quality);
    };
}

void MainWindow::BindHandlers() {
    using platform::WM_LBUTTONDOWN;
    TitleStrip& t = titleStrip;
    t.minimiseButton.SetEventHandler(WM_LBUTTONDOWN, [this] { OnMinimiseClicked(); });
    t.maximiseButton.SetEventHandler(WM_LBUTTONDOWN, [this] { OnMaximiseClicked(); });
    // Ending the program from inside the button's own handler would pull
    // the host away under it: the close runs right after the press.
    t.closeButton.SetEventHandler(WM_LBUTTONDOWN, [this] { platform::PostToUi(lifetime_.Token(), [this] { OnCloseClicked(); }); });
    t.sourceViewButton.SetEventHandler(WM_LBUTTONDOWN, [this] { OnSourceViewClicked(); });
    t.linkBox.SetEventHandler(WM_LBUTTONDOWN, [this] { OnLinkBoxPressed(*source_); });
    t.playLinkButton.SetEventHandler(WM_LBUTTONDOWN, [this] { OnPlayClicked(*source_); });
    t.openTorrentButton.SetEventHandler(WM_LBUTTONDOWN, [this] { OnOpenTorrentClicked(*source_); });

    playBar.Bind(state, *player_, *window_);
    playBar.listButton.SetEventHandler(WM_LBUTTONDOWN, [this] { ToggleListPanel(); });
    playBar.fullScreenButton.SetEventHandler(WM_LBUTTONDOWN, [this] { ToggleFullScreen(); });
    playBar.qualityButtons[0].SetEventHandler(WM_LBUTTONDOWN, [this] { ToggleCacheMode(*playback_); });
    for (int q = 1; q <= 3; ++q)
        playBar.qualityButtons[q].SetEventHandler(WM_LBUTTONDOWN, [this, q] { StartPlaySession(*playback_, q); });

    subfileList.SetEventHandler(platform::WM_LBUTTONDBLCLK, [this] { OnSubfileListDoubleClicked(*source_); });
    home.Bind(state, *source_);
    searchBinding = std::make_unique<SearchBinding>(state, home, seams);
    home.openUpdater = [this] { OpenUpdater(); };
    home.onContinueRowChosen = [this](std::size_t index) { PlayOn(index); };

    videoPanel_->SetProcedure([this, old = videoPanel_->Procedure()](platform::Window& w, platform::Message m,
                                                                     platform::WParam wp, platform::LParam lp) {
        switch (m) {
        case platform::WM_MOUSEMOVE:
            OnVideoPanelMouseMove(platform::XFromLParam(lp), platform::YFromLParam(lp));
            break;
        case platform::WM_LBUTTONDOWN:
            // A click on the film gives the keys back to the player from an
            // edit box that had them.
            if (platform::GetFocus() != window_.get()) platform::SetFocus(window_.get());
            break;
        case platform::WM_LBUTTONDBLCLK:
            ToggleFullScreen();
            return platform::LResult{0};
        case platform::WM_MOUSEWHEEL:
            playBar.StepVolume(platform::WheelDeltaFromWParam(wp) > 0 ? kVolumeStep : -kVolumeStep);
            return platform::LResult{0};
        default:
            break;
        }
        return old ? old(w, m, wp, lp) : platform::DefaultWindowProcedure(w, m, wp, lp);
    });
    playBar.editBoxEditing = [this] { return EditBoxEditing(); };
}

void MainWindow::Start(const Options& options) {
    // The play bar's tick runs from start to end.
    window_->SetTimer(kPlaybackTimer, kPlaybackTickMs, [this](platform::Window&, std::uintptr_t) {
        playBar.OnPlaybackTick();
        NoteFilmProgress();
    });
    player_->chosenProgram = Settings().playerProgram;
    player_->PreparePlayer();
    // A film that ends in full screen would leave a black screen without
    // the frame buttons.
    player_->onFilmEnded = [this] {
        NoteFilmStopped();
        if (state.window.isFullScreen) ToggleFullScreen();
    };
    // The next episode plays on in full screen if the last one did.
    player_->playNextFile = [this] { return PlayNextFile(); };
    player_->onAudioTrackHeard = [this](const AudioTrackHeard& heard) {
        Call(seams.showNotice, Gbk("音轨 ") + std::to_string(heard.number) + "/" + std::to_string(heard.count));
        // Any output of the player but a status line closes a notice, the
        // answers to the play bar's position requests too, twice a second:
        // the track's notice stays long enough to be read.
        keepNoticeUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    };
    // The history's resume point waits for the film's player to tell its
    // length: the player seeks only once it knows the film.
    player_->afterOutput = [this](const std::string&) {
        ShowPendingFilmSubtitles();
        if (pendingResume_ && FilmPlayerAnswered()) {
            SeekToResumePoint(*pendingResume_);
            pendingResume_.reset();
        }
    };
    // The border hit test, the minimum size, the release over the bare
    // window and the size changes, in front of the window's own procedure.
    oldWindowProc_ = window_->SetProcedure(
        [this](platform::Window&, platform::Message m, platform::WParam wp, platform::LParam lp) {
            return HitTestProc(m, wp, lp);
        });
    ServerMessageHandlers handlers;
    handlers.playAnswer = [this](const Text& t) { HandlePlayAnswer(*source_, t); };
    handlers.subfileListSpaced = [this](const Text& t) { HandleSubfileListSpaced(*source_, t); };
    handlers.subfileListCompact = [this](const Text& t) { HandleSubfileListCompact(*source_, t); };
    handlers.homeData = [this] { home.HandleHomeData(); };
    if (options.startOwnServer) autostart_ = std::make_unique<ServerAutostart>(link, seams, Settings());
    ConnectServer(link, seams, ConnectTcpLink, [this, handlers](ByteArray bytes) {
        OnServerData(bytes, state.home, handlers);
    });
    auto drop = [this](const std::vector<std::string>& paths) {
        if (paths.empty()) return;
        // A subtitle file joins the film that plays; anything else is taken
        // for a torrent file.
        if (IsSubtitleFileName(paths.front())) {
            LoadSubtitleFile(paths.front());
            return;
        }
        OpenTorrentFile(*source_, std::filesystem::path(paths.front()));
    };
    for (platform::Window* panel : {&titleStrip.panel.window(), &home.panel.window(), &listPanel.window(),
                                    &playBar.panel.window(), videoPanel_.get()}) {
        ForwardBorderBands(*panel);
        ForwardPlayerKeys(*panel);
    }
    OpenInputMethodAfterFirstFrame();
    platform::RegisterFileDrop(*window_, drop);
    platform::RegisterFileDrop(*videoPanel_, drop);

    // The maker's statistics page is fetched once and thrown away; it never
    // holds up the window.
    std::string address = options.statisticsAddress.empty()
                              ? "http://" + ServerHttpHost() + "/tongji.html"
                              : options.statisticsAddress;
    statisticsFetch_.Start([address](std::stop_token stop, platform::Lifetime::Weak) {
        WinHttpRequest request;
        request.address = address;
        request.timeout_seconds = 15;
        request.stop = stop;
        FetchWithWinHttp(request);
    });
}

void MainWindow::OpenInputMethodAfterFirstFrame() {
    // The keyword box and the link box take Chinese text from the input
    // method; without it only ASCII characters reach them. Opening it reads
    // the locale's compose tables, a good part of the whole start, and no
    // key can be typed before the window shows: it opens right after the
    // play bar has first been drawn, when the window is on screen.
    platform::Window& bar = playBar.panel.window();
    bar.SetProcedure([this, old = bar.Procedure(), opened = false](platform::Window& w, platform::Message m,
                                                                   platform::WParam wp, platform::LParam lp) mutable {
        const platform::LResult r = old ? old(w, m, wp, lp) : platform::DefaultWindowProcedure(w, m, wp, lp);
        if (m == platform::WM_PAINT && !opened) {
            opened = true;
            platform::PostToUi(lifetime_.Token(), [this] {
                // The history is read after the first frame too: its rows
                // never hold up the window's first picture.
                ShowContinueRows();
                // Its compose tables are read on a worker: their ten
                // milliseconds and more would hold the loop up in one piece.
                platform::InstallInputMethodSoon([this, window = lifetime_.Token()] {
                    if (!window.Alive()) return;
                    // The window may have taken the focus already; its input
                    // context learns of it now rather than at the next focus
                    // change.
                    platform::Window* focus = platform::GetFocus();
                    platform::Window& target = focus && focus->IsAlive() ? *focus : *window_;
                    platform::SetInputMethodEnabled(target, platform::InputMethodEnabled(target));
                });
            });
        }
        return r;
    });
}

platform::LResult MainWindow::HitTestProc(platform::Message message, platform::WParam wparam,
                                          platform::LParam lparam) {
    platform::Window& w = *window_;
    switch (message) {
    case platform::WM_NCHITTEST: {
        platform::LResult band = BorderHitTest(lparam, w.ScreenRect());
        if (band != platform::HTNOWHERE) return band;
        break;
    }
    case platform::WM_SIZE: {
        platform::LResult r = oldWindowProc_ ? oldWindowProc_(w, message, wparam, lparam) : 0;
        OnMainWindowSized();
        return r;
    }
    case platform::WM_GETMINMAXINFO: {
        // The window manager is told the minimum too, so a drag stops there.
        auto* info = reinterpret_cast<platform::MinMaxInfo*>(lparam);
        info->min_track_size = {kMinimumWindowSize.width, kMinimumWindowSize.height};
        return 0;
    }
    case platform::WM_LBUTTONUP:
        OnWindowButtonReleased();
        return 0;
    case platform::WM_KEYDOWN:
        if (OnPlayerKey(KeyPressOf(wparam, lparam))) return 0;
        break;
    case platform::WM_LBUTTONDOWN:
        // The bare window moves the window from the press on, so it does
        // not stick to the pointer after the release.
        platform::BeginMoveOrSize(w, platform::SizingZone::kMove);
        return 0;
    case platform::WM_DESTROY:
        if (platform::EventLoop* loop = platform::EventLoop::Current()) loop->Quit(0);
        break;
    default:
        break;
    }
    return oldWindowProc_ ? oldWindowProc_(w, message, wparam, lparam)
                          : platform::DefaultWindowProcedure(w, message, wparam, lparam);
}

void MainWindow::ForwardBorderBands(platform::Window& panel) {
    platform::WindowProcedure old = panel.Procedure();
    panel.SetProcedure([this, old](platform::Window& w, platform::Message m, platform::WParam wp, platform::LParam lp) {
        if (m == platform::WM_NCHITTEST) {
            platform::LResult band = BorderHitTest(lp, window_->ScreenRect());
            if (band != platform::HTNOWHERE) return band;
        }
        return old ? old(w, m, wp, lp) : platform::DefaultWindowProcedure(w, m, wp, lp);
    });
}

void MainWindow::ForwardPlayerKeys(platform::Window& panel) {
    platform::WindowProcedure old = panel.Procedure();
    panel.SetProcedure([this, old](platform::Window& w, platform::Message m, platform::WParam wp, platform::LParam lp) {
        if (m == platform::WM_KEYDOWN && OnPlayerKey(KeyPressOf(wp, lp))) return platform::LResult{0};
        return old ? old(w, m, wp, lp) : platform::DefaultWindowProcedure(w, m, wp, lp);
    });
}

bool MainWindow::EditBoxEditing() {
    const platform::Window* focus = platform::GetFocus();
    if (!focus) return false;
    for (HostPanel* panel : {&titleStrip.panel, &home.panel, &listPanel, &playBar.panel}) {
        if (!panel->created() || &panel->window() != focus) continue;
        const toolkit::Control* c = toolkit::handles::FindControl(panel->host().input().focused());
        return c && c->kind() == toolkit::ControlKind::kEditBox && c->visible() && !c->disabled();
    }
    return false;
}

bool MainWindow::OnPlayerKey(const PlayerKeyPress& press) {
    const PlayerKeyAction action =
        PlayerKeyFor(press, EditBoxEditing() ? KeyFocus::kEditBoxEditing : KeyFocus::kElsewhere);
    switch (action) {
    case PlayerKeyAction::kNone:
        return false;
    case PlayerKeyAction::kPauseResume:
        if (state.player.playState != kStopped) playBar.OnPlayPausePressed();
        return true;
    case PlayerKeyAction::kToggleFullScreen:
        ToggleFullScreen();
        return true;
    case PlayerKeyAction::kLeaveFullScreen:
        // Outside full screen Esc is left to the control with the focus.
        if (!state.window.isFullScreen) return false;
        ToggleFullScreen();
        return true;
    case PlayerKeyAction::kMute:
        playBar.OnMutePressed();
        return true;
    case PlayerKeyAction::kVolumeUp:
        playBar.StepVolume(kVolumeStep);
        return true;
    case PlayerKeyAction::kVolumeDown:
        playBar.StepVolume(-kVolumeStep);
        return true;
    case PlayerKeyAction::kSeekBack:
        playBar.SeekBackByKey();
        return true;
    case PlayerKeyAction::kSeekForward:
        playBar.SeekForwardByKey();
        return true;
    case PlayerKeyAction::kSeekBackTenMinutes:
        playBar.SeekBy(-600);
        return true;
    case PlayerKeyAction::kSeekForwardTenMinutes:
        playBar.SeekBy(600);
        return true;
    case PlayerKeyAction::kNextFile:
        PlayNextFile();
        return true;
    case PlayerKeyAction::kCycleSubtitles:
        if (state.player.playState != kStopped) CycleSubtitles();
        return true;
    case PlayerKeyAction::kCycleAudioTracks:
        CycleAudioTracks();
        return true;
    }
    return false;
}

bool MainWindow::PlayNextFile() {
    const int next = NextVideoRow(state.source.subfileNames, state.source.subfileGcids, subfileList.CurrentItem());
    if (next == 0) return false;
    subfileList.CurrentItem(next);
    subfileList.EnsureVisible(next);
    OnSubfileListDoubleClicked(*source_);
    return true;
}

void MainWindow::CycleAudioTracks() {
    if (state.player.playState != kStopped) player_->CycleAudioTracks();
}

void MainWindow::OnMainWindowSized() {
    if (!built_ || !window_->IsAlive()) return;
    const platform::Size size = window_->ClientSize();
    if (window_->Position() == platform::PositionCode::kMinimised || size.width <= 0) return;
    const platform::Size raised = RaisedToMinimum(size);
    if (raised.width != size.width || raised.height != size.height) {
        // Disabling and enabling again ends a drag that went below the
        // minimum; the resize lays the window out again.
        window_->Resize(raised.width, raised.height);
        window_->Enable(false);
        window_->Enable(true);
        return;
    }
    WindowState& ws = state.window;
    const MainLayout layout = LayOutMainWindow(size, ws.listPanelShown, ws.isFullScreen);
    listPanel.window().SetBounds(layout.listPanel);
    subfileList.Move(layout.subfileList.x, layout.subfileList.y, layout.subfileList.width,
                     layout.subfileList.height);
    playBar.Place(layout);
    titleStrip.Place(layout, size.width);
    videoPanel_->SetBounds(layout.videoPanel);
    ws.taskbarHeight = platform::TaskbarHeight();
    home.Place(layout);
}

void MainWindow::OnMinimiseClicked() { window_->SetPosition(platform::PositionCode::kMinimised); }

void MainWindow::OnMaximiseClicked() {
    // A window manager maximises to its work area, clear of panels on every
    // side; without one the window fills the published work area itself.
    WindowState& ws = state.window;
    if (!ws.isMaximised) {
        ws.isMaximised = true;
        window_->SetMaximised(true);
        titleStrip.maximiseButton.SetImages(ButtonPictures("window_restore", 39));
    } else {
        ws.isMaximised = false;
        window_->SetMaximised(false);
        window_->Resize(kInitialWindowSize.width, kInitialWindowSize.height);
        window_->SetPosition(platform::PositionCode::kCentred);
        titleStrip.maximiseButton.SetImages(ButtonPictures("window_maximise", 39));
    }
}

void MainWindow::OnCloseClicked() {
    // The player this client started goes whatever its file's name, then
    // every process of the player's name and every other copy of this
    // program, all of this user only. This copy then ends in order.
    // The position is written before the player goes; the close waits for
    // that write a moment, as it is the last one.
    NoteFilmStopped();
    history_->WaitForWrites(std::chrono::milliseconds(1500));
    player_->KillPlayer();
    platform::EndProcessesByName(settings::kPlayerProcessName);
    platform::EndProcessesByName(OwnExecutableName());
    if (onClosed) onClosed();
    window_->Destroy();
}

void MainWindow::ToggleFullScreen() {
    WindowState& ws = state.window;
    if (!ws.isFullScreen) {
        titleStrip.ShowFrameButtons(false);
        ws.isFullScreen = true;
        // A window manager then keeps panels and docks below the video.
        window_->SetFullScreen(true);
        videoPanel_->BringToTop();
        playBar.panel.window().BringToTop();
        listPanel.window().BringToTop();
        window_->SetTimer(kHideMouseTimer, kHideMouseMs,
                          [this](platform::Window&, std::uintptr_t) { OnHideMouseTick(); });
    } else {
        ws.isFullScreen = false;
        // A maximised window goes back to the maximised size its restore
        // button stands for.
        window_->SetFullScreen(false);
        if (!ws.isMaximised) {
            window_->Resize(kInitialWindowSize.width, kInitialWindowSize.height);
            window_->SetPosition(platform::PositionCode::kCentred);
        }
        titleStrip.ShowFrameButtons(true);
        window_->KillTimer(kHideMouseTimer);
        ShowPointer();
        if (platform::GetCapture() == videoPanel_.get()) platform::ReleaseCapture();
        titleStrip.panel.window().BringToTop();
        playBar.panel.window().BringToTop();
        listPanel.window().BringToTop();
    }
    OnMainWindowSized();
}

void MainWindow::ToggleListPanel() {
    WindowState& ws = state.window;
    ws.listPanelShown = !ws.listPanelShown;
    const platform::Size size = window_->ClientSize();
    listPanel.window().SetBounds(ListPanelPlace(size, ws.listPanelShown));
    subfileList.Move(0, 0, 310, size.height - 86);
}

void MainWindow::OnSourceViewClicked() {
    NoteFilmStopped();
    ShowContinueRows();
    state.player.resumePosition = 0;
    state.player.sourcePanelOpened = true;
    home.panel.window().Show();
    player_->StopPlayback();
}

void MainWindow::OnVideoPanelMouseMove(int x, int y) {
    ShowPointer();
    WindowState& ws = state.window;
    if (!ws.isFullScreen) return;
    const platform::Size size = window_->ClientSize();
    const platform::Size panel = videoPanel_->ClientSize();
    if (x >= 0 && x <= panel.width && y >= 0 && y <= panel.height) {
        platform::SetCapture(videoPanel_.get());
        playBar.panel.window().SetBounds(PlayBarPanelPlace(size, true));
        videoPanel_->BringToTop();
    } else {
        platform::ReleaseCapture();
        playBar.panel.window().SetBounds(PlayBarPanelPlace(size, false));
        playBar.panel.window().BringToTop();
        listPanel.window().BringToTop();
    }
}

void MainWindow::OnHideMouseTick() {
    // Only the x coordinate counts: a pointer moved straight up or down is
    // still taken for a still one.
    WindowState& ws = state.window;
    if (platform::CursorScreenPosition().x == ws.lastMouseX) HidePointer();
    ws.lastMouseX = platform::CursorScreenPosition().x;
}

void MainWindow::OnWindowButtonReleased() {
    // The move itself starts on the press (see HitTestProc); a release over
    // the bare window has nothing left to do.
}

void MainWindow::OpenUpdater() { RunUpdater(*this); }

// The pointer's display count is raised until it shows, or lowered until
// it hides, whatever other code did to it before.
void MainWindow::ShowPointer() {
    if (!platform::CursorHidden()) return;
    while (platform::ShowCursor(true) < 0) {
    }
}

void MainWindow::HidePointer() {
    if (platform::CursorHidden()) return;
    while (platform::ShowCursor(false) >= 0) {
    }
}

void MainWindow::NoteFilmStarted(int quality) {
    const std::size_t q = quality >= 1 ? static_cast<std::size_t>(quality) : 1;
    const std::string key = FilmKeyOfPlayAddress(state.source.playAddresses.Item(q));
    if (key.empty() || key == history_->currentKey()) return;
    // The title the home screen shows: the file's row of the play list,
    // else the link it came from; either plays it again.
    const int row = subfileList.CurrentItem();
    const TextList& names = state.source.subfileNames;
    Text title = names.Item(row > 0 ? static_cast<std::size_t>(row) : 1);
    const Text box = titleStrip.linkBox.EditText();
    if (title.empty()) title = box;
    const bool fileId = key.size() == 40 && key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    const std::string replay = fileId ? key : GbkToUtf8(box);
    playerBeforeFilm_ = player_->PlayerPid();
    pendingResume_.reset();
    history_->FilmStarted(key, GbkToUtf8(title), replay, [this](long long seconds) { ResumeAt(seconds); });
}

bool MainWindow::FilmPlayerAnswered() const {
    const pid_t pid = player_->PlayerPid();
    return pid != 0 && pid != playerBeforeFilm_ && !state.player.lengthText.empty();
}

void MainWindow::ResumeAt(long long seconds) {
    if (FilmPlayerAnswered()) {
        SeekToResumePoint(seconds);
        return;
    }
    pendingResume_ = seconds;
}

void MainWindow::SeekToResumePoint(long long seconds) {
    const long long point = ResumePointWithin(seconds, state.player.lengthSeconds);
    if (point > 0) player_->SeekPlayer(point, 2);
}

void MainWindow::NoteFilmProgress() {
    const int playing = state.player.playState;
    if ((playing != kPlaying && playing != kPaused) || !FilmPlayerAnswered()) return;
    history_->Progress(state.player.positionSeconds, state.player.lengthSeconds);
}

void MainWindow::NoteFilmStopped() {
    if (FilmPlayerAnswered()) history_->Progress(state.player.positionSeconds, state.player.lengthSeconds);
    history_->FilmStopped();
    pendingResume_.reset();
}

void MainWindow::ShowContinueRows() {
    history_->LoadLatest(kContinueRows, [this](std::vector<HistoryEntry> films) {
        std::vector<ContinueRow> rows;
        for (const HistoryEntry& film : films)
            rows.push_back({Utf8ToGbkText(film.title),
                            FormatSeconds(film.positionSeconds) + " / " + FormatSeconds(film.lengthSeconds)});
        continueFilms_ = std::move(films);
        home.SetContinueRows(std::move(rows));
    });
}

void MainWindow::PlayOn(std::size_t index) {
    if (index >= continueFilms_.size()) return;
    const std::string& replay = continueFilms_[index].link;
    // A file of the server's is asked for by its id; a link is played as if
    // pasted into the link box.
    const bool fileId =
        replay.size() == 40 && replay.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (fileId) {
        SendToServer(link, Text(replay));
        return;
    }
    titleStrip.linkBox.EditText(Utf8ToGbkText(replay));
    OnPlayClicked(*source_);
}

namespace {

// Where the private subtitle copies live: the user's runtime folder, else
// the temporary folder.
std::filesystem::path SubtitleCopyFolder() {
    std::filesystem::path runtime = xdg::VidmoraDir(xdg::Kind::kRuntime);
    if (!runtime.empty() && xdg::MakeFolder(runtime, 0700)) return runtime;
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec);
}

}  // namespace

void MainWindow::LoadSubtitleFile(const std::filesystem::path& file) {
    const int playing = state.player.playState;
    if (playing == kStopped || player_->PlayerPid() == 0) {
        Call(seams.showNotice, Gbk(kNoFilmForSubtitleNotice));
        return;
    }
    subtitleLoad_.Start([this, file, folder = SubtitleCopyFolder()](std::stop_token stop,
                                                                   platform::Lifetime::Weak job) {
        auto copy = std::make_shared<PrivateSubtitleCopy>(file, folder);
        if (stop.stop_requested()) return;
        // The apply may hold `this`: the worker drops it once the window has
        // stopped the job.
        platform::PostToUi(job, [this, copy] { ShowSubtitleCopy(copy); });
    });
}

void MainWindow::ShowSubtitleCopy(const std::shared_ptr<PrivateSubtitleCopy>& copy) {
    if (copy->path().empty()) {
        Call(seams.showNotice, Gbk(kUnreadableSubtitleNotice));
        return;
    }
    const pid_t pid = player_->PlayerPid();
    if (pid == 0) return;
    // Another player knows none of the files loaded before.
    if (pid != subtitles_.player) subtitles_ = LoadedSubtitles{pid, -1, {}};
    subtitles_.copies.push_back(copy);
    subtitles_.shown = static_cast<int>(subtitles_.copies.size()) - 1;
    player_->SendPlayerCommand("sub_load \"" + copy->path().string() + "\"\n");
    player_->SendPlayerCommand("sub_file " + std::to_string(subtitles_.shown) + "\n");
}

void MainWindow::LoadFilmSubtitles(int quality) {
    pendingFilmSubtitles_.reset();
    const std::size_t q = quality >= 1 ? static_cast<std::size_t>(quality) : 1;
    const std::string play = state.source.playAddresses.Item(q);
    if (SubtitleListAddress(play).empty()) {
        filmSubtitles_.Stop();
        return;
    }
    const pid_t before = player_->PlayerPid();
    filmSubtitles_.Start([this, play, before, folder = SubtitleCopyFolder()](std::stop_token stop,
                                                                            platform::Lifetime::Weak job) {
        std::vector<std::shared_ptr<PrivateSubtitleCopy>> copies;
        for (const DownloadedSubtitle& subtitle : DownloadTorrentSubtitles(play, stop)) {
            auto copy = std::make_shared<PrivateSubtitleCopy>(subtitle.bytes, subtitle.extension, folder);
            if (!copy->path().empty()) copies.push_back(std::move(copy));
        }
        if (stop.stop_requested() || copies.empty()) return;
        platform::PostToUi(job, [this, before, copies = std::move(copies)] {
            pendingFilmSubtitles_ = PendingFilmSubtitles{before, copies};
            ShowPendingFilmSubtitles();
        });
    });
}

void MainWindow::ShowPendingFilmSubtitles() {
    const pid_t pid = player_->PlayerPid();
    // A player still opening its film drops what it is told to load: it
    // waits until the film's player has told the film's length.
    if (!pendingFilmSubtitles_ || pid == 0 || pid == pendingFilmSubtitles_->before ||
        state.player.lengthText.empty())
        return;
    if (pid != subtitles_.player) subtitles_ = LoadedSubtitles{pid, -1, {}};
    const int first = static_cast<int>(subtitles_.copies.size());
    for (const std::shared_ptr<PrivateSubtitleCopy>& copy : pendingFilmSubtitles_->copies) {
        subtitles_.copies.push_back(copy);
        player_->SendPlayerCommand("sub_load \"" + copy->path().string() + "\"\n");
    }
    pendingFilmSubtitles_.reset();
    subtitles_.shown = first;
    player_->SendPlayerCommand("sub_file " + std::to_string(first) + "\n");
}

void MainWindow::CycleSubtitles() {
    const pid_t pid = player_->PlayerPid();
    if (pid == 0 || pid != subtitles_.player || subtitles_.copies.empty()) return;
    const int count = static_cast<int>(subtitles_.copies.size());
    subtitles_.shown = subtitles_.shown + 1 == count ? -1 : subtitles_.shown + 1;
    player_->SendPlayerCommand("sub_file " + std::to_string(subtitles_.shown) + "\n");
}

}  // namespace vidmora::app
