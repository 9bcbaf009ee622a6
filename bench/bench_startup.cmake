# Start-up beside a bare Qt program, and the first window beside HexChat's
# on a private X server when HexChat is installed.
find_package(X11 REQUIRED)
target_link_libraries(${name} PRIVATE kivora_localnet kivora_settings Qt6::Widgets Qt6::Test X11::X11)
target_compile_definitions(${name} PRIVATE KIVORA_APP_PATH="$<TARGET_FILE:kivora>")
add_dependencies(${name} kivora)
