// Paths the host works out: the running program's folder (the module, the
// mesh reader and the documents are found from it), a file's folder (a
// scene's paths resolve against it) and the first of several places a file
// may be installed.
#pragma once

#include <initializer_list>
#include <string>

namespace fxhost {

// The folder of the running executable, without a trailing slash; "." when
// the system does not say where it is.
std::string programFolder();

// The folder of path: "." for a bare name, "/" for a file in the root.
std::string folderOf(const std::string& path);

// folder + the first of relatives (each starting with '/') that names a file
// that can be opened for reading; "" when none does.
std::string firstExisting(const std::string& folder, std::initializer_list<const char*> relatives);

// The first executable file named program in the folders of PATH (/usr/bin:/bin
// when it is unset); "" when there is none.
std::string findOnPath(const char* program);

}  // namespace fxhost
