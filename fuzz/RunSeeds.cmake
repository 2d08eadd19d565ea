# Runs one fuzz entry point over its seed corpus with a temporary folder of its own (TMPDIR) and
# fails when the entry point fails or leaves anything in that folder.
# -DPROGRAM=... -DCORPUS=... -DSCRATCH=...
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "TMPDIR=${SCRATCH}" "${PROGRAM}" "${CORPUS}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed: ${rc}")
endif()
file(GLOB left "${SCRATCH}/*")
file(REMOVE_RECURSE "${SCRATCH}")
if(left)
  message(FATAL_ERROR "${PROGRAM} left in the temporary folder: ${left}")
endif()
