# quol_add_lesson(name source...): a lesson program from its sources: one
# class derived from LessonApplication and its one global instance. The shell
# brings main() and the library.
function(quol_add_lesson name)
  if(ARGC LESS 2)
    message(FATAL_ERROR "quol_add_lesson(${name}): give the program's source files")
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE Quol::shell Quol::QUOLDLL)
endfunction()
