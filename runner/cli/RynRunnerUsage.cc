/*
 * Holds the fixed help texts of ryn-runner as string constants and maps a command name to its text
 * through usageOf. There is one text for the program as a whole, one for each of its five
 * commands, and one listing the shell's own commands. Each text is built from adjacent literals
 * joined into one string, with its newlines already embedded.
 */
#include "RynRunnerUsage.h"

namespace ryn::cli {

// The top-level text lists render, info, watch, shell, serve and help, and the options every
// command accepts. usageOf never returns it, so a caller wanting it names mainUsage directly. The
// help line's [COMMAND] is the kind of name usageOf takes.
const char *const mainUsage =
    "Usage: ryn-runner [--composition PATH] COMMAND [OPTIONS]\n"
    "\n"
    "Runs the Ryn image-generator composition and drives it through its published inputs.\n"
    "\n"
    "Commands:\n"
    "  render   render frames to PNG or EXR files, a video file, or raw RGBA frames to standard output\n"
    "  info     list the published inputs and outputs with their types, details and current values\n"
    "  watch    print the composition's telemetry as it runs, until Ctrl-C\n"
    "  shell    read commands (set, fire, get, save, ...) from standard input\n"
    "  serve    a live preview in a browser, rebuilt when the shader file is saved\n"
    "  help [COMMAND]\n"
    "           show this text, or a command's options\n"
    "\n"
    "Options of every command:\n"
    "  --composition PATH  the composition executable to run (default: the ryn-composition beside\n"
    "                      ryn-runner, else the one in the same build tree)\n"
    "  -h, --help          show the command's options\n"
    "\n"
    "Example: ryn-runner render --size 1280x720 --time 0:5 --fps 30 --out frames/frame-%04d.png\n"
    "See docs/runner.md for every option.\n";

// The timing rule worked through: with --time 2:4, --fps 30 and no --frames, there are (4 - 2) x
// 30 = 60 frames. Frame 0 shows 2 s, frame 59 shows 2 + 59/30 (about 3.97 s), and the default
// pattern names the files frame-0001.png to frame-0060.png. In the second example, --time 0:60 at
// the default 30 fps is 1800 frames. --frame-range 600:900 renders frames 600 to 899, times 20 s
// to about 29.97 s, into files 0601 to 0900.
const char *const renderUsage =
    "Usage: ryn-runner render [OPTIONS]\n"
    "\n"
    "Starts the composition, renders frames and stops it. Frame N (counting from 0) shows the time\n"
    "START + N / FPS seconds; files are numbered from 1.\n"
    "\n"
    "Options:\n"
    "  --size WxH          frame size in pixels (default 640x480)\n"
    "  --time START[:END]  time of the first frame in seconds, and where the frames end (default 0)\n"
    "  --fps N             frames per second of composition time (default 30)\n"
    "  --frames N          how many frames (default: (END - START) x FPS with an END, else 1)\n"
    "  --speed X           how fast composition time runs (ChangeSpeed:speed; default 1)\n"
    "  --depth 8|16|32     bits per channel the shader renders at (default 16)\n"
    "  --shader FILE       a fragment program to render instead of the built-in one: a Shadertoy\n"
    "                      program (mainImage) pasted as it is, or a classic main(); frame N has\n"
    "                      iFrame N and iTimeDelta 1/FPS\n"
    "  --out PATTERN       where frames go (default frames/frame-%04d.png): one %d-style number, %%\n"
    "                      for a percent sign; NAME-%04d.exr for OpenEXR files; NAME.mp4, .mkv, .webm,\n"
    "                      .mov or .gif for one video file; '-' writes raw RGBA frames to standard output\n"
    "  --bits 8|16         bits per channel of PNG files and raw frames (default 8); EXR files are half\n"
    "                      floats, or floats with --bits 32; videos are 8-bit\n"
    "  --codec C           a video's codec: h264 (.mp4, .mkv default), vp9 (.webm; alpha), prores\n"
    "                      (ProRes 4444, .mov; alpha) or gif\n"
    "  --quality N         a video's quality, lower is better: h264 0-51 (23), vp9 0-63 (31),\n"
    "                      prores 1-31\n"
    "  --timeout SECONDS   give up on a frame that takes longer (default 300)\n"
    "  --png-compression N PNG files' compression: 0 stored (largest), 1 fast (default),\n"
    "                      2 to 12 smaller and slower (12 smallest)\n"
    "  --jobs N            compositions rendering side by side (default 2 for frames up to\n"
    "                      3840x2160, else 1); frames stay in order\n"
    "  --channelN FILE     feed iChannelN (N 0 to 3) a PNG or JPEG picture; 'keyboard' for the\n"
    "                      keyboard texture (all keys up)\n"
    "  --channelN-cube FILE   a cube map: one cross picture, or six faces (+x -x +y -y +z -z)\n"
    "  --channelN-filter nearest|linear|mipmap   (default mipmap; keyboard nearest)\n"
    "  --channelN-wrap clamp|repeat              (default repeat; keyboard clamp)\n"
    "  --channelN-flip yes|no                    (default yes: the picture appears upright)\n"
    "  -q, --quiet         no progress line and no summary\n"
    "  --frame-range FIRST:END   render only frames FIRST to END - 1 (from 0) of the animation;\n"
    "                      times, iFrame and file numbers stay the whole animation's\n"
    "  --gpu N|list        render on EGL device N (from 0; the software renderer is one), or list them\n"
    "  --composition PATH  the composition executable to run\n"
    "  -h, --help          show this text\n"
    "\n"
    "Examples:\n"
    "  ryn-runner render --time 0:3 --out frames/frame-%04d.png\n"
    "  ryn-runner render --time 0:60 --frame-range 600:900 --out frames/frame-%04d.png\n"
    "  ryn-runner render --shader tunnel.glsl --channel0 rock.jpg --channel0-filter linear\n"
    "  ryn-runner render --size 1280x720 --time 0:10 --fps 30 --out video.mp4\n"
    "  ryn-runner render --size 1280x720 --time 0:10 --out - |\n"
    "      ffmpeg -f rawvideo -pix_fmt rgba -s 1280x720 -r 30 -i - -pix_fmt yuv420p video.mp4\n";

// info takes only the options every command takes, so its text lists just --composition and
// --help.
const char *const infoUsage =
    "Usage: ryn-runner info [OPTIONS]\n"
    "\n"
    "Starts the composition (paused), lists its published inputs and outputs with their types, details\n"
    "and current values, and the settings the runner can change, then stops it.\n"
    "\n"
    "Options:\n"
    "  --composition PATH  the composition executable to run\n"
    "  -h, --help          show this text\n";

// The default --fps of watch is 1, unlike render's 30, and 0 fires no time events at all. --port
// may be given several times, each adding one port whose updates are printed with their values.
const char *const watchUsage =
    "Usage: ryn-runner watch [OPTIONS]\n"
    "\n"
    "Starts the composition, fires its time input FPS times a second and prints its telemetry, one\n"
    "message a line, until Ctrl-C. Without --events, --all or --port only what is always sent shows:\n"
    "published outputs, finished events, errors and stop requests.\n"
    "\n"
    "Options:\n"
    "  --events            node executions and port updates (without values)\n"
    "  --all               everything, with port values and CPU statistics\n"
    "  --port ID           updates of one port with its values (like ChangeSpeed:speed); repeatable\n"
    "  --fps N             time events a second (default 1; 0 fires none, only watches)\n"
    "  --size WxH          frame size in pixels (default 640x480)\n"
    "  --duration SECONDS  stop after this long instead of at Ctrl-C\n"
    "  --composition PATH  the composition executable to run\n"
    "  -h, --help          show this text\n";

// The shell prints this list for its help command. It has no Usage line and usageOf doesn't return
// it, so it stands apart from shellUsage. NAME for set and get is either a published input or a
// port written like ChangeSpeed:speed.
const char *const shellCommandsHelp =
    "Commands:\n"
    "  set NAME JSON    set a published input (time, width, height) or a port (ChangeSpeed:speed) to a\n"
    "                   JSON value: set width 800, set ChangeSpeed:speed 2\n"
    "  fire [NAME...]   fire an event carrying the published inputs NAME (none: an event without\n"
    "                   input changes) or the trigger port NAME, and wait until it has finished\n"
    "  get NAME         print the value of a published input or output, or of a port\n"
    "  pause, unpause   stop and restart the composition's triggers\n"
    "  save FILE.png    write the current output image as a PNG file\n"
    "  channel N [filter=nearest|linear|mipmap] [wrap=clamp|repeat] [flip=yes|no] FILE|keyboard\n"
    "                   feed iChannelN (0 to 3) a PNG or JPEG picture, or the keyboard texture\n"
    "  stop             stop the composition and end the shell (also: quit, exit, end of input)\n"
    "  help             show this text\n"
    "Lines starting with # are comments.\n";

// Lists only the options common to all commands; the shell's own commands are in
// shellCommandsHelp. This text ends with an empty line.
const char *const shellUsage =
    "Usage: ryn-runner shell [OPTIONS]\n"
    "\n"
    "Starts the composition and reads commands, one a line, from standard input: typed at a prompt\n"
    "or from a script. A failed command prints an error and the shell goes on; at the end the shell\n"
    "exits with status 1 if any command failed.\n"
    "\n"
    "Options:\n"
    "  --composition PATH  the composition executable to run\n"
    "  -h, --help          show this text\n"
    "\n";

const char *const serveUsage =
    "Usage: ryn-runner serve [OPTIONS]\n"
    "\n"
    "Starts the composition and a small web server, and prints the preview's address (with its access\n"
    "token) on standard output. The page shows the picture live with its controls; saving the shader\n"
    "file rebuilds the program, and a program that doesn't compile shows its errors while the last\n"
    "picture stays. Runs until Ctrl-C.\n"
    "\n"
    "Options:\n"
    "  --shader FILE       the fragment program to show, watched for changes (default: the built-in one)\n"
    "  --channelN FILE     feed iChannelN a PNG or JPEG picture, watched too (and -cube, -filter,\n"
    "                      -wrap, -flip as for render)\n"
    "  --size WxH          frame size in pixels (default 640x480; the page can change it)\n"
    "  --depth 8|16|32     bits per channel the shader renders at (default 16)\n"
    "  --port N            the port to listen on (default 8700; 0: any free port)\n"
    "  --listen ADDRESS    the address to listen on (default 127.0.0.1: this machine only)\n"
    "  --jobs N            compositions rendering side by side (default 2)\n"
    "  -q, --quiet         say only what goes wrong\n"
    "  --composition PATH  the composition executable to run\n"
    "  -h, --help          show this text\n"
    "\n"
    "Example: ryn-runner serve --shader my.glsl\n"
    "On a remote machine: ssh -t -L 8700:127.0.0.1:8700 HOST ryn-runner serve ..., then open the\n"
    "printed address locally.\n";

// Compares the name exactly and case-sensitively against the five command names. "help", an empty
// string, "RENDER" or any other name gives null, leaving the caller to decide what to show. The
// order of the tests doesn't matter, since no two names are equal.
const char *usageOf(const std::string &command) {
    if (command == "serve") return serveUsage;
    if (command == "render") return renderUsage;
    if (command == "info") return infoUsage;
    if (command == "watch") return watchUsage;
    if (command == "shell") return shellUsage;
    return nullptr;
}

}  // namespace ryn::cli
