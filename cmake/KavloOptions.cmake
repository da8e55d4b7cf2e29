# kavlo_option(<name> "<help>" <condition>...): a cache option, on by
# default where the condition (an if() expression) holds and off elsewhere.
function(kavlo_option name help)
  if(${ARGN})
    set(default ON)
  else()
    set(default OFF)
  endif()
  option(${name} "${help}" ${default})
endfunction()
