/**
 * The private folder a runner makes for each composition's ipc endpoints, and the sweep of folders that runners
 * which died without cleaning up (killed, crashed) left behind.
 *
 * A folder is named `ryn-runner-NS-PID-START-XXXXXX`: the runner's pid namespace (the inode of /proc/self/ns/pid),
 * process id and start time (clock ticks after boot, /proc/PID/stat), then mkdtemp's six characters. The name
 * proves who made it, and whether that runner is gone: no process PID with that start time, the start time guarding
 * against a reused pid. Where /proc can't tell, folders get the plain `ryn-runner-XXXXXX`, which is never swept.
 *
 * Any thread.
 */
#pragma once

#include <string>

namespace ryn {

/// Makes a fresh private folder (mode 0700) in $TMPDIR, or /tmp when that is unset or too long for the socket
/// addresses inside, and returns its path; empty, with `error` set, when it can't.
std::string makePrivateFolder(std::string *error);

/// Removes the folder at `path`: its entries other than folders (sockets, files; links themselves, never what they
/// point to), then the folder, if that left it empty.
void removePrivateFolder(const std::string &path);

/// Removes, from the folder where makePrivateFolder() would make one, each folder that is provably an abandoned
/// private folder: named as above by a runner of this pid namespace that is no longer running, a real folder (not
/// a link) owned by this user with mode 0700. Anything else is left alone. Returns how many it removed.
int sweepAbandonedPrivateFolders();

}  // namespace ryn
