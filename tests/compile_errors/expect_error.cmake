# SPDX-License-Identifier: MIT
# Compiles SOURCE with COMPILER and FLAGS (a ;-list) and passes where the compiler refuses it with
# a message matching MESSAGE, in at most MAX_ERRORS lines that say "error" (the user's own code,
# which the header then leaves undeclared, may add to the header's one).
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
execute_process(COMMAND "${COMPILER}" ${flags} -fsyntax-only "-I${INCLUDE}" "${SOURCE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} compiled, and was meant to stop with: ${MESSAGE}")
endif()
string(FIND "${out}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${SOURCE} stopped without the message '${MESSAGE}':\n${out}")
endif()
string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${out}")
list(LENGTH errors count)
if(count GREATER MAX_ERRORS)
  message(FATAL_ERROR "${SOURCE} stopped with ${count} errors, more than ${MAX_ERRORS}:\n${out}")
endif()
