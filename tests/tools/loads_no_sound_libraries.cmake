# Fails when one of PROGRAMS (a ;-list) would load FluidSynth, RtMidi or
# ALSA at its start: the dynamic loader lists what it would load, as ldd
# does, without running the program. The recognition tools and tests read
# and write pages and scores and play nothing; the sound libraries come in
# only through the playback layer, and a program that links it by mistake
# loads all three and the synthesizer's own libraries at every start.
# cmake -DPROGRAMS="a;b" -P loads_no_sound_libraries.cmake
set(failed)
foreach(program IN LISTS PROGRAMS)
  if(NOT EXISTS "${program}")
    message(SEND_ERROR "${program} was not built")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LD_TRACE_LOADED_OBJECTS=1 "${program}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT listing MATCHES "libc\\.so")
    message(SEND_ERROR "the loader did not list ${program}: ${errors}")
    continue()
  endif()
  foreach(library libfluidsynth librtmidi libasound)
    if(listing MATCHES "${library}")
      list(APPEND failed "${program} loads ${library}")
    endif()
  endforeach()
endforeach()
if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
