// Private to host/app (and its tests): the licence-directory lookup of RynApp, apart from the executable's
// own location so that it can be tried on any folder.
#pragma once

#include <string>

namespace ryn::app {

/// The licence directory for an executable in `executableDirectory`: `../share/ryn/licenses` from it if
/// that is a directory, else `licenses` in it if that is a directory, else "". The result is canonical.
std::string licenseDirectoryBeside(const std::string &executableDirectory);

/// The directory of the running executable, or "" if it can't be found.
std::string executableDirectory();

}  // namespace ryn::app
