# Makes or removes the folders the tests get as HOME, XDG folders and runtime folder.
#   cmake -DFOLDERS=<root> -DTESTS=<name,name,...> -P TestFolders.cmake   fresh, empty folders
#   cmake -DFOLDERS=<root> -DREMOVE=ON -P TestFolders.cmake                 nothing left
# A test that died may have left a file it made immutable (only root can): the flag is
# taken off first, so that the folders can always be removed.
if(NOT FOLDERS)
    message(FATAL_ERROR "FOLDERS is not set")
endif()

if(EXISTS ${FOLDERS})
    find_program(CHATTR chattr)
    if(CHATTR)
        execute_process(COMMAND ${CHATTR} -R -f -i ${FOLDERS} OUTPUT_QUIET ERROR_QUIET)
    endif()
    file(REMOVE_RECURSE ${FOLDERS})
    if(EXISTS ${FOLDERS})
        message(FATAL_ERROR "cannot remove ${FOLDERS}")
    endif()
endif()

if(REMOVE)
    return()
endif()

string(REPLACE "," ";" TESTS "${TESTS}")
foreach(test IN LISTS TESTS)
    set(folder ${FOLDERS}/${test})
    file(MAKE_DIRECTORY ${folder}/home ${folder}/config ${folder}/data ${folder}/cache
         ${folder}/runtime)
    # A runtime folder is the user's own and closed to others, as the desktop makes it.
    file(CHMOD ${folder}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
