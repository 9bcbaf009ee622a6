# The transfer benchmark starts the kivora-localnet program as a separate process.
target_link_libraries(${name} PRIVATE kivora_files)
add_dependencies(${name} kivora-localnet)
target_compile_definitions(${name} PRIVATE
  KIVORA_LOCALNET_PROGRAM="$<TARGET_FILE:kivora-localnet>")
