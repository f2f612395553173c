// glowfield-render: a song drawn as the visualiser shows it live, into a video with the song's
// sound or into numbered PNG frames. No window, no player, no host link: the song is read and
// cut into blocks by the player's own code. The landscape moves on 15 steps a second, step n
// with the block the player lends at n/15 s; a frame between two steps shows the landscape
// on its way, its newest row from the block lent at the frame's own moment.
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "audio/pipe_reader.h"
#include "config/settings.h"
#include "display/texture.h"
#include "platform/dos/dos.h"
#include "platform/exec/break_routing.h"
#include "platform/exec/exec.h"
#include "platform/exec/hosted_exec.h"
#include "platform/host/break_signals.h"
#include "render/album.h"
#include "render/background_layer.h"
#include "render/cover_art.h"
#include "render/fades.h"
#include "render/headless_view.h"
#include "render/output_thread.h"
#include "render/png_frames.h"
#include "render/progress.h"
#include "render/render_options.h"
#include "render/song_stream.h"
#include "render/title_tags.h"
#include "render/title_text.h"
#include "render/video_file.h"
#include "visual/frame_moment.h"
#include "visual/view_state.h"
#include "visual/wave_grid.h"

namespace {

// The bitmaps drawn into in turn: enough that the drawing hardly ever waits for the output.
constexpr int PICTURES = 4;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERRUPTED = 130;  // Ctrl-C
constexpr int EXIT_TERMINATED = 143;   // SIGTERM
// The background picture's brightness: enough to be seen, little enough that the landscape
// stands out against it.
constexpr float BACKGROUND_DIM = 0.4f;
// The longer side of a cover made the turning picture: the picture layer shows it small.
constexpr int COVER_PICTURE_SIZE = 512;

void say(const std::string& text) { std::fprintf(stderr, "glowfield-render: %s\n", text.c_str()); }

void applySettings(const RenderOptions& o) {
    resetPluginSettings(&pluginSettings);
    auto colour = [](const int* c) {
        return ColourRGB{static_cast<float>(c[0]) / 255.0f, static_cast<float>(c[1]) / 255.0f,
                         static_cast<float>(c[2]) / 255.0f};
    };
    pluginSettings.clearColour = colour(o.clear);
    pluginSettings.levelColour1 = colour(o.levels[0]);
    pluginSettings.levelColour2 = colour(o.levels[1]);
    pluginSettings.levelColour3 = colour(o.levels[2]);
    pluginSettings.rotateSpeed = static_cast<float>(o.rotateSpeed) / 100.0f;
    pluginSettings.antialias = o.antialias;
    resetViewState(&viewState);
    initWaveGrid();
}

// The render of one song, from the options to the finished output.
struct Render {
    RenderOptions options;
    SongStream* song = nullptr;
    int rate = 0;
    int64_t first = 0;          // the first frame of the song rendered
    int64_t limit = INT64_MAX;  // frames of the song to render at most (INT64_MAX: to its end)
    Output out;
    OutputThread writer;
    FrameMoment drawn = {-1, 0.0f};  // the moment of the last picture drawn
    int64_t soundDone = 0;           // song frames handed to the sound encoder
    Fades fades;
    float drawnGain = 1.0f;          // the fades' gain on the last picture drawn
    CoverPicture background;         // the frame's size, dimmed; empty: none
    std::vector<uint8_t*> pictures;  // the view's bitmaps, to lay the background and fade in
    int reportFd = -1;               // an album's song: where its progress goes
    TitleText title;                 // empty: none
};

// Video frame m's moment in the song is (first + m * rate * fpsDivisor / fps) / rate seconds:
// the song frame it falls on, and in whole numbers the step and the fraction it shows.
int64_t heardAt(const Render& r, int64_t m) {
    return r.first + m * r.options.fpsDivisor * r.rate / r.options.fps;
}

FrameMoment momentOf(const Render& r, int64_t m) {
    const int64_t fps = r.options.fps;
    return frameMomentAt(r.first * fps + m * r.options.fpsDivisor * r.rate, int64_t(r.rate) * fps);
}

// Seconds of video in `frames` frames.
double secondsOf(const RenderOptions& o, int64_t frames) {
    return double(frames) * o.fpsDivisor / o.fps;
}

// The block the player lends while song frame `heard` is heard, reading the song as far as
// that block reaches. The block before it stays where it is until the next one after it.
const WORD* blockHeardAt(Render& r, int64_t heard, std::string& error, bool& ok) {
    ok = readSongTo(*r.song, static_cast<uint64_t>((heard / BLOCK_FRAMES + 1) * BLOCK_FRAMES),
                    error);
    return songBlockAt(*r.song, heard);
}

// The block the player lends during step n, reading the song as far as that block reaches.
const WORD* blockOfStep(Render& r, int64_t n, std::string& error, bool& ok) {
    return blockHeardAt(r, n * r.rate / STEPS_PER_SECOND, error, ok);
}

// Live, the picture at the first frame comes after every step before it: the landscape's
// rows and the spin have the song's history. Those steps are taken without drawing, but for
// the last, which is drawn (and not kept) so the GL context is where live it would be.
bool catchUp(Render& r, std::string& error, bool& stopped) {
    const int64_t firstStep = momentOf(r, 0).step;
    bool ok = true;
    for (int64_t n = 0; n + 1 < firstStep && ok; ++n) {
        if (n % 256 == 0 && (SetSignal(0, 0) & SIGBREAKF_CTRL_C)) {
            stopped = true;
            return true;
        }
        takeStep(n, blockOfStep(r, n, error, ok));
    }
    if (ok && firstStep > 0) {
        const WORD* block = blockOfStep(r, firstStep - 1, error, ok);
        r.drawn = {firstStep - 1, 0.0f};
        renderFrameAt(r.drawn, block, block);
    }
    return ok;
}

// Sound up to the end of video frame m (the song's end at the last), so that on any stop
// the sound and the pictures end together.
bool takeSound(Render& r, int64_t m, std::vector<StereoFrame>& sound, std::string& error) {
    if (r.out.kind == OUTPUT_PNG_FRAMES) return true;
    const int64_t fps = r.options.fps, span = int64_t(r.options.fpsDivisor) * r.rate;
    int64_t end = r.first + std::min(r.limit, ((m + 1) * span + fps - 1) / fps);
    if (!readSongTo(*r.song, static_cast<uint64_t>(end), error)) return false;
    end = std::min<int64_t>(end, static_cast<int64_t>(songFramesRead(*r.song)));
    if (end <= r.soundDone) return true;
    sound.resize(static_cast<size_t>(end - r.soundDone));
    songFrames(*r.song, static_cast<uint64_t>(r.soundDone), sound.data(),
               static_cast<uint32_t>(sound.size()));
    fadeSound(r.fades, double(r.soundDone - r.first) / r.rate, r.rate, sound.data(),
              static_cast<int>(sound.size()));
    r.soundDone = end;
    return true;
}

// The next frame drawn into a picture the output thread has done with.
bool drawIntoFreePicture(Render& r, int& slot, std::string& error) {
    slot = takePictureSlot(r.writer);
    if (slot < 0) return false;  // the output has failed, and says why when its thread stops
    if (drawIntoPicture(slot)) return true;
    error = "the GL component cannot draw into the next picture";
    return false;
}

// Whether video frame m lies within the part rendered: its moment is before the end.
bool frameExists(Render& r, int64_t m, std::string& error, bool& ok) {
    if (r.limit != INT64_MAX && m * r.options.fpsDivisor * r.rate >= r.limit * r.options.fps)
        return false;
    int64_t moment = heardAt(r, m);
    ok = readSongTo(*r.song, static_cast<uint64_t>(moment + 1), error);
    return ok && static_cast<int64_t>(songFramesRead(*r.song)) > moment;
}

// The background behind what the frame renderer drew, and the fades' gain on it all.
void finishPicture(Render& r, int slot, float gain, float titleOpacity) {
    uint8_t* pixels = r.pictures[static_cast<size_t>(slot)];
    const int stride = r.writer.slots[static_cast<size_t>(slot)].stride;
    if (!r.background.pixels.empty()) {
        const int* c = r.options.clear;
        const uint32_t clear = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
        placeBehind(pixels, stride, r.out.width, r.out.height, clear, r.background.pixels.data());
    }
    // The title over the background, and faded with the rest of the picture.
    drawTitleText(r.title, pixels, stride, titleOpacity);
    fadePicture(pixels, stride, r.out.width, r.out.height, gain);
}

enum Outcome { RENDER_DONE, RENDER_STOPPED, RENDER_FAILED };

Outcome renderFrames(Render& r, Progress& progress, int64_t& done, std::string& error) {
    bool stopped = false;
    if (!catchUp(r, error, stopped)) return RENDER_FAILED;
    if (stopped) return RENDER_STOPPED;
    for (int64_t m = 0;; ++m) {
        if (SetSignal(0, 0) & SIGBREAKF_CTRL_C) return RENDER_STOPPED;
        bool ok = true;
        if (!frameExists(r, m, error, ok)) return ok ? RENDER_DONE : RENDER_FAILED;
        OutputJob job{-1, {}, false};
        // Only a frame at the very moment of the last one drawn, and as bright, repeats it.
        const FrameMoment moment = momentOf(r, m);
        const double frameSeconds = double(r.options.fpsDivisor) / r.options.fps;
        const float gain = pictureFadeGain(r.fades, m * frameSeconds, frameSeconds);
        if (moment.step != r.drawn.step || moment.fraction != r.drawn.fraction ||
            gain != r.drawnGain) {
            // The step's block first: the moment's, no earlier in the song, leaves it in place.
            const WORD* stepBlock = moment.step > stepMotion.step
                                        ? blockOfStep(r, moment.step, error, ok)
                                        : nullptr;
            const WORD* momentBlock = ok ? blockHeardAt(r, heardAt(r, m), error, ok) : nullptr;
            if (!ok || !drawIntoFreePicture(r, job.slot, error)) return RENDER_FAILED;
            renderFrameAt(moment, stepBlock, momentBlock);
            finishPicture(r, job.slot, gain, titleOpacityAt(secondsOf(r.options, m)));
            r.drawn = moment;
            r.drawnGain = gain;
        }
        if (!takeSound(r, m, job.sound, error)) return RENDER_FAILED;
        queueOutputJob(r.writer, std::move(job));
        done = m + 1;
        showProgress(progress, done);
    }
}

// Frames the render will give, when the song's length is known beforehand.
int64_t expectedFrames(const Render& r) {
    if (r.song->headerFrames < 0) return -1;
    int64_t length = std::min(r.limit, r.song->headerFrames - r.first);
    const int64_t span = int64_t(r.options.fpsDivisor) * r.rate;
    return length > 0 ? (length * r.options.fps + span - 1) / span : -1;
}

bool openOutput(Render& r, std::string& error) {
    Output& out = r.out;
    out.kind = r.options.kind;
    out.width = r.options.width;
    out.height = r.options.height;
    if (out.kind == OUTPUT_PNG_FRAMES) return openPngFrames(out.frames, r.options.output, error);
    // Every frame is a new picture: the landscape moves between its steps.
    const int perSecond = (r.options.fps + r.options.fpsDivisor / 2) / r.options.fpsDivisor;
    return openVideoFile(out.video, r.options.output, out.kind, out.width, out.height,
                         r.options.fps, r.options.fpsDivisor, perSecond, r.rate, r.options.quality,
                         error);
}

// Frames into the open output, then the output completed; the exit status.
int renderIntoOutput(Render& r) {
    const RenderOptions& o = r.options;
    std::string error;
    r.soundDone = r.first;
    Progress progress;
    progress.reportFd = r.reportFd;
    startProgress(progress, expectedFrames(r), double(o.fps) / o.fpsDivisor);
    int64_t done = 0;
    std::vector<PictureSlot> pictures;
    for (int n = 0; n < PICTURES; ++n) {
        PictureSlot slot{};
        r.pictures.push_back(headlessPixels(n, slot.stride));
        slot.pixels = r.pictures.back();
        pictures.push_back(slot);
    }
    startOutputThread(r.writer, r.out, std::move(pictures));
    Outcome outcome = renderFrames(r, progress, done, error);
    // A break that ended a wait for a pipe's next bytes stops the render as any break does.
    if (outcome == RENDER_FAILED && r.song->stoppedBy) outcome = RENDER_STOPPED;
    // What was queued is written on every path. A video is completed and put in place when
    // it holds the render, or what a break left of it (so that plays); on a failure the file
    // of that name stays as it was. Numbered frames are each whole once they are there.
    std::string outputError, finishError;
    if (!stopOutputThread(r.writer, outputError)) outcome = RENDER_FAILED;
    done = r.writer.framesDone;
    const bool frames = r.out.kind == OUTPUT_PNG_FRAMES;
    const bool empty = outcome == RENDER_DONE && done == 0;
    bool finished = frames || outcome == RENDER_FAILED || empty ||
                    finishVideoFile(r.out.video, finishError);

    if (outcome == RENDER_FAILED || !finished) {
        endProgress(progress, done, "failed");
        say(!error.empty() ? error : !outputError.empty() ? outputError : finishError);
        if (frames && done > 0)
            say("the frames \"" + pngFrameName(o.output, 1) + "\" to \"" +
                pngFrameName(o.output, done) + "\" are complete");
        else if (!frames) say("\"" + o.output + "\" is not written");
        return EXIT_FAILED;
    }
    if (outcome == RENDER_STOPPED) {
        const bool terminated = lastBreakSignal() == SIGTERM;
        endProgress(progress, done, terminated ? "stopped by SIGTERM" : "stopped by Ctrl-C");
        if (frames)
            say("\"" + o.output + "\" holds the first " + clockText(secondsOf(o, done)) + " as " +
                std::to_string(done) + " complete frames");
        else
            say("\"" + o.output + "\" holds the first " + clockText(secondsOf(o, done)) +
                " and plays");
        return terminated ? EXIT_TERMINATED : EXIT_INTERRUPTED;
    }
    if (empty) {
        // A song whose length only its end tells, and a start past that end.
        endProgress(progress, done, "failed");
        say("\"" + o.song + "\" holds no sound " +
            (r.first ? "after the --start given" : "at all") + ": \"" + o.output +
            "\" is not written");
        return EXIT_FAILED;
    }
    endProgress(progress, done, "wrote \"" + o.output + "\"");
    return 0;
}

// The visualiser's own picture: beside the program in the build tree, in the visualiser's
// data drawer once installed (bin/ and share/glowfield/ side by side).
std::string defaultPicture() {
    BPTR beside = Open(TEXTURE_FILE, MODE_OLDFILE);
    if (beside) {
        Close(beside);
        return TEXTURE_FILE;
    }
    return "PROGDIR:../share/glowfield/GlowfieldData/TEXAL.png";
}

// The cover written where the view can load it as the turning picture: a PNG file of its own
// in the temporary folder, which the caller removes.
bool makeCoverFile(const CoverPicture& cover, std::string& path, std::string& error) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder && *folder ? folder : "/tmp") +
                       "/glowfield-cover-XXXXXX.png";
    const int fd = mkstemps(name.data(), 4);
    if (fd < 0) {
        error = "cannot write the cover into \"" + name + "\"";
        return false;
    }
    close(fd);
    if (!writeCoverPng(cover, COVER_PICTURE_SIZE, name, error)) {
        unlink(name.c_str());
        return false;
    }
    path = name;
    return true;
}

// The title and the artist as given, else as the song's tags say; none with --no-text.
void prepareTitle(Render& r) {
    const RenderOptions& o = r.options;
    if (o.noText) return;
    // A song through a pipe is read once, by the sound's reader: its tags cannot be looked at.
    const bool readTags = !(o.titleGiven && o.artistGiven) && !isPipePath(o.song);
    SongTags tags = readTags ? readSongTags(o.song) : SongTags{};
    if (o.titleGiven) tags.title = tidyTagText(o.title);
    if (o.artistGiven) tags.artist = tidyTagText(o.artist);
    std::string error;
    if (!prepareTitleText(tags.title, tags.artist, o.width, o.height, r.title, error))
        say(error + ": rendering without the title");
}

// The view and the output around the render of the open song.
int renderOpenSong(Render& r) {
    const RenderOptions& o = r.options;
    std::string error;
    applySettings(o);
    bool pictureLoaded = false;
    std::string picture = o.picture.empty() ? defaultPicture() : o.picture;
    CoverPicture cover;
    std::string coverFile;  // the cover as the turning picture, for the time the view loads it
    const bool given = !o.background.empty();
    // A song through a pipe is read once, by the sound's reader: its cover cannot be looked for
    // without taking its first bytes.
    const CoverFound found = given || !isPipePath(o.song)
                                 ? readCover(given ? o.background : o.song, given, cover, error)
                                 : COVER_NONE;
    if (found == COVER_BROKEN) say(error + ": rendering without it");
    if (found == COVER_READ && o.coverAsPicture) {
        if (makeCoverFile(cover, coverFile, error)) picture = coverFile;
        else say(error + ": rendering without the cover");
    } else if (found == COVER_READ) {
        r.background = fillFrame(cover, o.width, o.height, BACKGROUND_DIM);
        if (r.background.pixels.empty())
            say("the cover cannot be scaled to the frame: rendering without it");
    }
    const bool opened = openHeadlessView(o.width, o.height, PICTURES, picture.c_str(),
                                         pictureLoaded, error);
    if (!coverFile.empty()) unlink(coverFile.c_str());
    if (!opened) {
        say(error);
        return EXIT_FAILED;
    }
    if (!pictureLoaded) say("the picture \"" + picture + "\" cannot be read: rendering without it");
    prepareTitle(r);
    int status = EXIT_FAILED;
    if (openOutput(r, error)) status = renderIntoOutput(r);
    else say(error);
    if (r.out.kind != OUTPUT_PNG_FRAMES) closeVideoFile(r.out.video);
    closeHeadlessView();
    return status;
}

// Opens the song and checks the part asked for lies in it.
int run(Render& r) {
    const RenderOptions& o = r.options;
    std::string error;
    std::unique_ptr<SongStream> song(new SongStream);
    r.song = song.get();
    if (!openSong(*r.song, o.song, error)) {
        say(error);
        if (r.song->stoppedBy)
            return r.song->stoppedBy == SIGTERM ? EXIT_TERMINATED : EXIT_INTERRUPTED;
        return EXIT_FAILED;
    }
    r.rate = songRate(*r.song);
    r.first = std::llround(o.start * r.rate);
    if (o.duration > 0) r.limit = std::max<int64_t>(1, std::llround(o.duration * r.rate));
    // The song is read only as the frames need it (the ring keeps its last seconds alone);
    // where the file tells its length, a start past it is refused before anything is made.
    int status = EXIT_FAILED;
    r.fades.in = o.fadeIn;
    r.fades.out = o.fadeOut;
    if (r.limit != INT64_MAX || r.song->headerFrames >= 0) {
        const int64_t rest = r.song->headerFrames >= 0 ? r.song->headerFrames - r.first : INT64_MAX;
        r.fades.length = double(std::min(r.limit, rest)) / r.rate;
    }
    if (o.fadeOut > 0 && r.fades.length < 0)
        say("\"" + o.song + "\" does not tell its length, which a fade out needs: give --duration");
    else if (r.song->headerFrames >= 0 && r.song->headerFrames <= r.first)
        say(r.first == 0
                ? "\"" + o.song + "\" holds no sound"
                : "\"" + o.song + "\" is only " + clockText(r.song->headerFrames / double(r.rate)) +
                      " long: --start is past its end");
    else status = renderOpenSong(r);
    closeSong(*r.song);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    Render render;
    std::string error;
    switch (parseRenderOptions(argc, argv, render.options, error)) {
    case PARSE_HELP: std::fputs(renderUsage(), stdout); return 0;
    case PARSE_VERSION: std::printf("%s\n", renderVersion().c_str()); return 0;
    case PARSE_ERROR: say(error); return EXIT_USAGE;
    case PARSE_RUN: break;
    }
    // The software backing, so that the frames are the same on every machine: our own
    // rasteriser, or Mesa's when it is chosen, and then never a GPU.
    setenv("HOSTED_GL", "native", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    // Mesa's rasteriser counts the machine's cores, not those this process may use (a render
    // kept on two cores would start four threads for them).
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        setenv("LP_NUM_THREADS", std::to_string(std::min(CPU_COUNT(&cores), 4)).c_str(), 0);
    if (render.options.songs.size() > 1) {
        // Before anything starts a thread: the album forks a process for each song.
        int song = -1;
        const int status = renderAlbum(render.options.songs, render.options.jobs, song,
                                       render.reportFd);
        if (song < 0) return status;
        RenderOptions& o = render.options;
        o.song = o.songs[static_cast<size_t>(song)];
        o.output = outputFor(o.output, o.kind, o.song);
    }
    hostedExecStartup();
    routeBreakSignalsTo(FindTask(nullptr));
    int status = run(render);
    hostedExecTeardown();
    return status;
}
