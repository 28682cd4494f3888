# Read by CTest (a test include file): lists the test program's tests and
# adds one test per suite, named <prefix>.<suite>, that runs the suite in one
# process. Starting a sanitized program costs more than most of its tests, so
# a process per test made the start-ups most of the test run.
#
# Set by the including file: program, prefix, filter (a regular expression
# over "<suite>.<test>"; a suite then runs only its matching tests),
# each_test (a test per test, <prefix>.<suite>.<test>, for a program whose
# tests each need a process of their own), tests_var
# (the list of added names goes there, for scripts read after this one) and
# properties (name and value pairs set on every added test).

# A function, so that one program's suites never see another's variables
# (every program's file is read in one scope).
function(tarvo_add_suites_of_program)
  set(added "")
  if(NOT EXISTS "${program}")
    # Not built: a test that fails says so, where silence would pass.
    add_test("${prefix}.NOT_BUILT" "${program}")
    list(APPEND added "${prefix}.NOT_BUILT")
    set(${tests_var} "${added}" PARENT_SCOPE)
    return()
  endif()

  execute_process(COMMAND "${program}" --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    add_test("${prefix}.LISTING_FAILED" "${program}" --gtest_list_tests)
    list(APPEND added "${prefix}.LISTING_FAILED")
    set(${tests_var} "${added}" PARENT_SCOPE)
    return()
  endif()

  # Lines are "<suite>." (maybe followed by "  # TypeParam = ...") and
  # "  <test>" (maybe followed by "  # GetParam() = ..."); anything else is
  # the program's own chatter.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      set("all_${suite}" TRUE)
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      set(test "${CMAKE_MATCH_1}")
      if(NOT filter OR "${suite}.${test}" MATCHES "${filter}")
        if(NOT DEFINED "chosen_${suite}")
          list(APPEND suites "${suite}")
          set("chosen_${suite}" "")
        endif()
        list(APPEND "chosen_${suite}" "${suite}.${test}")
      else()
        set("all_${suite}" FALSE)
      endif()
    endif()
  endforeach()

  # One test running the given filter, with the properties, in added.
  macro(add_gtest name gtest_filter)
    add_test("${name}" "${program}" "--gtest_filter=${gtest_filter}")
    if(properties)
      set_tests_properties("${name}" PROPERTIES ${properties})
    endif()
    list(APPEND added "${name}")
  endmacro()

  foreach(suite IN LISTS suites)
    if(each_test)
      foreach(test IN LISTS "chosen_${suite}")
        add_gtest("${prefix}.${test}" "${test}")
      endforeach()
    elseif(all_${suite})
      # A suite that runs whole is named by a wildcard, which keeps the
      # command line short.
      add_gtest("${prefix}.${suite}" "${suite}.*")
    else()
      list(JOIN "chosen_${suite}" ":" chosen)
      add_gtest("${prefix}.${suite}" "${chosen}")
    endif()
  endforeach()
  set(${tests_var} "${added}" PARENT_SCOPE)
endfunction()
tarvo_add_suites_of_program()
