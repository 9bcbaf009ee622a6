# Checks that the sources of one folder of src/ include no folder above it.
# Run as a script at build time (see kivora_include_layers in
# src/CMakeLists.txt):
#   -DFOLDER=rooms       the folder under src/ the sources belong to
#   -DLAYERS=a|b c|d     the layers, lowest first; folders of one layer are
#                        separated by spaces
#   -DSOURCES=f1|f2      the files to read
#   -DSTAMP=file         written when every include is in order
# An include "X/..." of another folder X of src/ must name a folder of a lower
# layer; a folder in no layer is refused. A folder that includes one of its
# own layer or above would let the folders include each other in a circle.

string(REPLACE "|" ";" layers "${LAYERS}")
string(REPLACE "|" ";" sources "${SOURCES}")
get_filename_component(src_dir "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)

set(rank 0)
set(known "")
foreach(layer IN LISTS layers)
  string(REPLACE " " ";" members "${layer}")
  foreach(member IN LISTS members)
    set(rank_of_${member} ${rank})
    list(APPEND known ${member})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

if(NOT DEFINED rank_of_${FOLDER})
  message(FATAL_ERROR "src/${FOLDER} is in no layer: add it to KIVORA_LAYERS in src/CMakeLists.txt")
endif()

set(faults "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
    if(target STREQUAL FOLDER OR NOT IS_DIRECTORY "${src_dir}/${target}")
      continue() # its own folder, or not a folder of src/ (tests' support, localnet)
    endif()
    file(RELATIVE_PATH shown "${src_dir}/.." "${source}")
    if(NOT DEFINED rank_of_${target})
      string(APPEND faults "\n  ${shown}: ${line}: src/${target} is in no layer")
    elseif(NOT rank_of_${target} LESS rank_of_${FOLDER})
      string(APPEND faults "\n  ${shown}: ${line}: ${target} is not below ${FOLDER}")
    endif()
  endforeach()
endforeach()

if(faults)
  string(REPLACE ";" " < " order "${layers}")
  message(FATAL_ERROR "A folder includes one that is not below it:${faults}\n"
                      "Layers, lowest first: ${order}")
endif()
file(WRITE "${STAMP}" "")
