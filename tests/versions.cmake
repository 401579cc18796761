# The three programs name one version, project(VERSION)'s, in their --version.
# Run as: cmake -DVERSION=x.y -DPROGRAMS="a;b;c" -P versions.cmake
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${program}" --version OUTPUT_VARIABLE shown ERROR_VARIABLE shown RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --version ended with status ${status}:\n${shown}")
  endif()
  string(FIND "${shown}" "\nVersion ${VERSION}  " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${program} --version does not name version ${VERSION}:\n${shown}")
  endif()
endforeach()
