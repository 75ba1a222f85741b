# A tiny run of the generator and the benchmark, so neither rots.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
execute_process(COMMAND "${GEN}" tiny "${DIR}/tiny.fdb" RESULT_VARIABLE gen_result)
if(NOT gen_result EQUAL 0)
  message(FATAL_ERROR "tallymor-gendb failed: ${gen_result}")
endif()
execute_process(COMMAND "${BENCH}" --db "${DIR}/tiny.fdb" --label tiny --runs 1
                RESULT_VARIABLE bench_result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}")
if(NOT bench_result EQUAL 0 OR NOT out MATCHES "SaveSheet" OR err MATCHES "message:")
  message(FATAL_ERROR "tallymor-bench failed (${bench_result}): ${err}")
endif()
file(REMOVE_RECURSE "${DIR}")
