# Links each layer's library on its own: a program of nothing but the whole library (every
# object of it, used or not) and the layers it links. A call into a layer it does not declare
# (the controls calling into help, say) leaves a symbol undefined, and the build fails.
function(penwick_link_alone target)
  set(main ${CMAKE_CURRENT_BINARY_DIR}/link_alone_main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(${target}_alone ${main})
  target_link_libraries(${target}_alone PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}>")
endfunction()
