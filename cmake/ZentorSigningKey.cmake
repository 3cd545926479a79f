# The package-signing public key, compiled into the program as the resource
# ":/zentor/keys/public-rsa-key.pem". There is deliberately no way to replace
# it at run time: whoever controls the key controls what gets installed.
#
# A release build sets ZENTOR_SIGNING_PUBLIC_KEY to the publisher's key. Without
# it, a development key pair is generated once in the build directory (never in
# the source tree) and its public half is embedded; tests sign with its private
# half.
#
# Defines:
#   zentor_signing_key              object library holding the compiled resource
#   zentor_development_signing_key  interface library; its users get the compile
#                                   definition ZENTOR_DEVELOPMENT_SIGNING_KEY, the
#                                   path of the development private key ("" when a
#                                   release key is embedded)

set(ZENTOR_SIGNING_PUBLIC_KEY "" CACHE FILEPATH
    "PEM file (SubjectPublicKeyInfo) of the package-signing RSA public key; empty: generate a development key pair")

find_program(ZENTOR_OPENSSL_EXECUTABLE openssl REQUIRED)

function(zentor_run_openssl)
  execute_process(COMMAND ${ZENTOR_OPENSSL_EXECUTABLE} ${ARGN}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " arguments)
    message(FATAL_ERROR "openssl ${arguments} failed: ${errors}")
  endif()
endfunction()

if(ZENTOR_SIGNING_PUBLIC_KEY)
  set(public_key ${ZENTOR_SIGNING_PUBLIC_KEY})
  set(development_private_key "")
  message(STATUS "Package-signing key: ${public_key}")
else()
  set(development_dir ${PROJECT_BINARY_DIR}/development-signing-key)
  set(development_private_key ${development_dir}/private-rsa-key.pem)
  set(public_key ${development_dir}/public-rsa-key.pem)
  if(NOT EXISTS ${development_private_key} OR NOT EXISTS ${public_key})
    file(MAKE_DIRECTORY ${development_dir})
    zentor_run_openssl(genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:3072 -out ${development_private_key})
    zentor_run_openssl(pkey -in ${development_private_key} -pubout -out ${public_key})
  endif()
  message(STATUS "Package-signing key: development key pair in ${development_dir} (not for release)")
endif()

# Only an RSA public key in SubjectPublicKeyInfo form verifies packages; refuse
# anything else now rather than ship a program that rejects every package.
file(READ ${public_key} public_key_text LIMIT 64)
string(FIND "${public_key_text}" "-----BEGIN PUBLIC KEY-----" marker)
if(NOT marker EQUAL 0)
  message(FATAL_ERROR "${public_key} does not begin with a PEM \"PUBLIC KEY\" block")
endif()
zentor_run_openssl(rsa -pubin -in ${public_key} -noout)

set(key_resource_dir ${PROJECT_BINARY_DIR}/resources/keys)
configure_file(${public_key} ${key_resource_dir}/public-rsa-key.pem COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/resources/keys/keys.qrc ${key_resource_dir}/keys.qrc COPYONLY)

# An object library, not a static one: nothing calls into the resource's code,
# so a linker would drop it from an archive. Its object file goes straight onto
# the link line of every program that links it, even through static libraries.
add_library(zentor_signing_key OBJECT ${key_resource_dir}/keys.qrc)
set_target_properties(zentor_signing_key PROPERTIES AUTORCC ON)
target_link_libraries(zentor_signing_key PRIVATE Qt5::Core)

add_library(zentor_development_signing_key INTERFACE)
target_compile_definitions(zentor_development_signing_key INTERFACE
  ZENTOR_DEVELOPMENT_SIGNING_KEY="${development_private_key}")
