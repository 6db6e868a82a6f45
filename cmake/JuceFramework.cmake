# juce_framework: the JUCE modules the application and the analysis adapter
# use, compiled once with the application's JUCE settings. Without the
# application (TRV_BUILD_APP off) only the modules that the audio-file readers
# need are compiled. Debian's JUCE leaves out its bundled copies of the codec
# and image libraries, so the system ones are linked here.
#
# JUCE's FLAC and Ogg Vorbis readers are left out: the application reads the
# formats it offers (WAV, AIFF, MP3, WMA) and no others.
find_package(JUCE 7.0.5 EXACT CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

set(trv_juce_modules juce::juce_core juce::juce_audio_basics juce::juce_audio_formats)
set(trv_juce_system_libs zlib)
if(TRV_BUILD_APP)
    list(APPEND trv_juce_modules
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_devices
        juce::juce_audio_utils
        juce::juce_dsp)
    list(APPEND trv_juce_system_libs libpng libjpeg)
endif()
pkg_check_modules(TRV_JUCE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET ${trv_juce_system_libs})

add_library(juce_framework STATIC)
target_link_libraries(juce_framework
    PRIVATE
        ${trv_juce_modules}
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::TRV_JUCE_SYSTEM_LIBS)
target_compile_definitions(juce_framework
    PUBLIC
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
    INTERFACE
        $<TARGET_PROPERTY:juce_framework,COMPILE_DEFINITIONS>)
# JUCE's headers are included as system headers so that the project's warning
# flags apply to the project's code only; JUCE's own sources build quietly.
target_include_directories(juce_framework SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce_framework,INCLUDE_DIRECTORIES>)
target_compile_options(juce_framework PRIVATE -w)

