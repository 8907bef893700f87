# Writes fxhost's manual page (roff) from its own help: the main --help and
# each command's --help, as the built fxhost prints them. The documents'
# folder in that help (the source tree's, for a fxhost in its build tree)
# becomes @MESHFX_DOCS@, which the installation fills in.
#
# cmake -DFXHOST=... -DOUTPUT=... -DSOURCE_DOCS=... -DVERSION=... -P make_manpage.cmake
foreach(var FXHOST OUTPUT SOURCE_DOCS VERSION)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "make_manpage.cmake: ${var} is not set")
    endif()
endforeach()

function(help_of out)
    execute_process(COMMAND ${FXHOST} ${ARGN} --help OUTPUT_VARIABLE text ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "fxhost ${ARGN} --help failed (${status}): ${errors}")
    endif()
    string(REPLACE "${SOURCE_DOCS}" "@MESHFX_DOCS@" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as roff inside a no-fill block: backslashes and hyphens escaped, a
# line that starts with a control character protected.
function(roff out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(main)
# The commands: the lines under "Subcommands:" up to the first empty one.
string(REGEX MATCH "Subcommands:\n([^\n]+\n)+" listing "${main}")
string(REGEX MATCHALL "\n  [a-z]+ +[^\n]+" rows "${listing}")
if(NOT rows)
    message(FATAL_ERROR "no commands found in fxhost --help:\n${main}")
endif()

roff(main_roff "${main}")
set(page ".TH FXHOST 1 \"\" \"mesh.fx ${VERSION}\" \"User Commands\"
.SH NAME
fxhost \\- the reference host of the mesh.fx effect library
.SH SYNOPSIS
.B fxhost
[\\fB\\-\\-module\\fR \\fIFILE\\fR] \\fICOMMAND\\fR [\\fIOPTIONS\\fR] [\\fIARGUMENTS\\fR]
.SH DESCRIPTION
fxhost loads the mesh.fx module of real-time OpenGL mesh effects, lists its
effects and their parameters, renders scenes of chained effects headless to
PNG frames, contact sheets and videos, and shows them live in a window.
A scene is a JSON file: its size, frames, camera, lights, texture and spline,
and the chain of effects with their parameter values and keyframes.
.PP
A bad scene, mesh, image or spline file stops with one line naming the file
and the problem, and exit status 1.
.SH OPTIONS
.nf
${main_roff}.fi
.SH COMMANDS
")
foreach(row IN LISTS rows)
    string(REGEX REPLACE "^\n  ([a-z]+) +(.*)$" "\\1" command "${row}")
    help_of(text ${command})
    # The documents' list closes every command's help; the page lists them once.
    string(REGEX REPLACE "\nDocuments:\n.*$" "\n" text "${text}")
    roff(text "${text}")
    # Its help starts with the command's summary.
    string(APPEND page ".SS ${command}\n.nf\n${text}.fi\n")
endforeach()
string(APPEND page ".SH EXAMPLES
.nf
fxhost list
fxhost params MeshColor
fxhost render scene.json \\-o out/frames \\-\\-sheet out/sheet.png
fxhost render scene.json \\-\\-video out/scene.mp4
fxhost gallery \\-o gallery.png examples
.fi
.SH FILES
.TP
.I @MESHFX_DOCS@/effects.md
what each effect does and what each of its parameters means, with pictures
.TP
.I @MESHFX_DOCS@/scene-format.md
the scene files
.TP
.I @MESHFX_DOCS@/host-guide.md
writing a host of the module
.SH ENVIRONMENT
.TP
.B MESHFX_FRAME_TIMEOUT_SECONDS
how long a frame (a sheet's tile) may make no progress before fxhost gives
up on the graphics driver, 1 to 86400 (default: 60 s and more for large
frames)
.TP
.BR MESHFX_MESH_READ_SECONDS ", " MESHFX_MESH_READ_MB
the time (1 to 3600 s, default 60) and memory (64 to 1048576 MB, default
4096) a mesh file's read may take
.SH EXIT STATUS
0 on success; 1 when a file, an option or the module is refused, or when the
address space that the limit (ulimit \\-v) leaves is below what the work
needs (one line says how much each); 2 when the graphics driver (or fxhost)
crashed or made no progress, with one line naming the scene and the frame.
")

file(WRITE "${OUTPUT}" "${page}")
