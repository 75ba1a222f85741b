# A tiny run of the generator and the benchmark on each schema, so neither
# rots and the program keeps working on a database made by other means.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
foreach(variant index no-index other-schema)
  set(flag "")
  if(NOT variant STREQUAL "index")
    set(flag "--${variant}")
  endif()
  set(db "${DIR}/tiny-${variant}.fdb")
  execute_process(COMMAND "${GEN}" ${flag} tiny "${db}" RESULT_VARIABLE gen_result)
  if(NOT gen_result EQUAL 0)
    message(FATAL_ERROR "tallymor-gendb ${flag} failed: ${gen_result}")
  endif()
  execute_process(COMMAND "${BENCH}" --db "${db}" --label "tiny/${variant}" --runs 1
                  RESULT_VARIABLE bench_result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}")
  if(NOT bench_result EQUAL 0 OR NOT out MATCHES "SaveSheet" OR err MATCHES "message:")
    message(FATAL_ERROR "tallymor-bench failed on ${variant} (${bench_result}): ${err}")
  endif()
  execute_process(COMMAND "${BENCH}" --db "${db}" --label "tiny/${variant}" --startup --program "${PROGRAM}"
                  RESULT_VARIABLE startup_result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT startup_result EQUAL 0 OR NOT out MATCHES "first window" OR NOT out MATCHES "program RSS"
     OR err MATCHES "message:")
    message(FATAL_ERROR "tallymor-bench --startup failed on ${variant} (${startup_result}): ${out} ${err}")
  endif()
  execute_process(COMMAND "${BENCH}" --db "${db}" --label "tiny/${variant}" --runs 1 --export "${DIR}/tiny.csv"
                  RESULT_VARIABLE export_result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT export_result EQUAL 0 OR NOT out MATCHES "export to CSV" OR err MATCHES "message:")
    message(FATAL_ERROR "tallymor-bench --export failed on ${variant} (${export_result}): ${out} ${err}")
  endif()
endforeach()
file(REMOVE_RECURSE "${DIR}")
