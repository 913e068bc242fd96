# quol_add_lesson(name source...): a lesson program from its sources: one
# class derived from LessonApplication and its one global instance. The shell
# brings main() and the library.
function(quol_add_lesson name)
  # A program's name becomes a file name and a CMake target: no umlauts, no spaces.
  if(NOT name MATCHES "^[A-Za-z0-9_.+-]+$")
    message(FATAL_ERROR "quol_add_lesson(${name}): a program's name may hold only the letters A-Z and a-z, "
      "digits and _ . + - (no umlauts, no spaces), e.g. Uebung_1")
  endif()
  if(ARGC LESS 2)
    message(FATAL_ERROR "quol_add_lesson(${name}): give the program's source files")
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE Quol::shell Quol::QUOLDLL)
endfunction()
