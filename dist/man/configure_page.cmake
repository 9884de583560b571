# Fills in a translated page's @VARIABLES@ (cmake -DIN= -DOUT= -DNAME=value
# -P configure_page.cmake); one the build does not pass stops it rather than
# leaving an empty place in the page.
file(READ ${IN} text)
string(REGEX MATCHALL "@[A-Za-z_][A-Za-z0-9_]*@" names "${text}")
foreach(name ${names})
  string(REPLACE "@" "" name ${name})
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "${IN}: @${name}@ is not given to configure_page.cmake")
  endif()
endforeach()
configure_file(${IN} ${OUT} @ONLY)
# configure_file leaves an unchanged page's time alone; the build needs it newer.
file(TOUCH ${OUT})
