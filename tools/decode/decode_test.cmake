# Runs nubika-decode as a user would and checks what it prints and writes.
#   -DTOOL=<nubika-decode> -DDATA=<test data folder> -DOUT=<scratch .bmp>

# pygif's transparent.gif: 2 × 2, top left transparent, then green; blue, white below.
file(REMOVE ${OUT})
execute_process(COMMAND ${TOOL} ${DATA}/pygif/test-suite/transparent.gif ${OUT}
                        --background 0x0000FF
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "2 2\n")
  message(FATAL_ERROR "decoding transparent.gif: exit ${rc}, printed '${out}'")
endif()
file(SIZE ${OUT} size)
if(NOT size EQUAL 70)  # 54 header bytes and two rows of 8 bytes
  message(FATAL_ERROR "output has ${size} bytes, expected 70")
endif()
# Rows are bottom-up: the top row (background red, then green) is the second, at offset 62.
file(READ ${OUT} top HEX OFFSET 62 LIMIT 6)
if(NOT top STREQUAL "0000ff00ff00")
  message(FATAL_ERROR "top row is ${top}, expected red background then green")
endif()
file(READ ${OUT} bottom HEX OFFSET 54 LIMIT 6)
if(NOT bottom STREQUAL "ff0000ffffff")
  message(FATAL_ERROR "bottom row is ${bottom}, expected blue then white")
endif()

# A file that is no picture: exit 1 and one line of reason.
execute_process(COMMAND ${TOOL} ${DATA}/SOURCES.md ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
string(REGEX MATCHALL "\n" lines "${out}")
list(LENGTH lines count)
if(NOT rc EQUAL 1 OR NOT count EQUAL 1)
  message(FATAL_ERROR "a text file: exit ${rc}, printed '${out}'")
endif()

# A missing file and a bad option fail the same way.
execute_process(COMMAND ${TOOL} ${DATA}/no-such-file.gif ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "a missing file: exit ${rc}")
endif()
execute_process(COMMAND ${TOOL} ${DATA}/pygif/test-suite/transparent.gif ${OUT}
                        --background red RESULT_VARIABLE rc)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "a bad background: exit ${rc}")
endif()
