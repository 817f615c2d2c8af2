# Writes one installed file from its source, at build time (cmake -P):
#   -DMODE=man  -DVERSION=1.0.0: the manual page with VERSION in its header,
#                                as OUTPUT and gzipped as OUTPUT.gz
#   -DMODE=gzip: SOURCE gzipped as OUTPUT
#   -DMODE=crlf: SOURCE as text with CR LF line ends
# Gzipped files are compressed at the highest level without a time stamp, so
# the same source gives the same bytes.
cmake_minimum_required(VERSION 3.18)

function(gzip_file input output)
  find_program(GZIP gzip REQUIRED)
  execute_process(COMMAND ${GZIP} -9 -n -c INPUT_FILE ${input} OUTPUT_FILE ${output}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${input}: ${status}")
  endif()
endfunction()

if(MODE STREQUAL "man")
  # The source names the program without a version, so that it reads right
  # with man ./kotosagu.1 and has no number of its own to keep in step.
  file(READ ${SOURCE} page)
  set(header "^(\\.TH KOTOSAGU 1 \"[^\"]*\" \"Kotosagu)(\" )")
  if(NOT page MATCHES "${header}")
    message(FATAL_ERROR "${SOURCE} must begin with .TH KOTOSAGU 1 \"DATE\" \"Kotosagu\" "
                        "and no version: the build puts in ${VERSION}")
  endif()
  string(REGEX REPLACE "${header}" "\\1 ${VERSION}\\2" page "${page}")
  file(WRITE ${OUTPUT} "${page}")
  gzip_file(${OUTPUT} ${OUTPUT}.gz)
elseif(MODE STREQUAL "gzip")
  gzip_file(${SOURCE} ${OUTPUT})
elseif(MODE STREQUAL "crlf")
  file(READ ${SOURCE} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUTPUT} "${text}")
else()
  message(FATAL_ERROR "package_file.cmake: unknown MODE '${MODE}'")
endif()
