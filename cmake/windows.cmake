# The Windows build (cross-compiled with mingw-w64, its programs run under wine).

# Tests and build-time programs run under wine, in a prefix of the build's own.
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${PROJECT_BINARY_DIR}/wine
                                    ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)
endif()

# Sources that still call the POSIX system directly, left out of the Windows core until they go
# through the system seam (src/platform/); so are kvx and every test that needs them. The build is
# whole when this list is empty.
set(KVX_WINDOWS_PENDING_SOURCES
    src/fileops/confined_folder.cpp
    src/fileops/file_descriptor.cpp
    src/fileops/file_lock.cpp
    src/fileops/file_ops.cpp
    src/fileops/file_releaser.cpp
    src/fileops/whole_file_write.cpp
    src/journal/run_journal.cpp)
list(TRANSFORM KVX_WINDOWS_PENDING_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

# The tests left out with them (below tests/).
set(KVX_WINDOWS_PENDING_TESTS
    base/demo_base_test.cpp
    base/fill_data_file_test.cpp
    base/new_song_table_test.cpp
    base/paradox/paradox_reader_test.cpp
    base/paradox/paradox_writer_test.cpp
    base/paradox/pxlib_reader.cpp
    base/song_table_contract_test.cpp
    base/sqlite_song_table_test.cpp
    base/store_song_test.cpp
    cli/base_cli_test.cpp
    cli/cli_front_end_test.cpp
    cli/concurrent_store_cli_test.cpp
    cli/dry_run_cli_test.cpp
    cli/export_cli_test.cpp
    cli/files_cli_test.cpp
    cli/import_cli_test.cpp
    cli/import_kill_test.cpp
    cli/import_round_trip_test.cpp
    cli/mix_esr_cli_test.cpp
    cli/paradox_cli_test.cpp
    cli/run_options_test.cpp
    cli/tag_cli_test.cpp
    cli/tag_kill_test.cpp
    cli/verify_cli_test.cpp
    dupes/base_sounds_test.cpp
    dupes/dupe_check_test.cpp
    dupes/dupes_cli_test.cpp
    dupes/music_clips.cpp
    dupes/sound_cache_test.cpp
    dupes/sound_index_test.cpp
    export/export_run_test.cpp
    export/song_browser_test.cpp
    fileops/exp_create_dir_test.cpp
    fileops/file_ops_test.cpp
    fileops/file_result_test.cpp
    formats/esr_file_test.cpp
    import/esr_import_test.cpp
    import/import_copy_test.cpp
    import/mp3_import_test.cpp
    journal/base_run_lock_test.cpp
    journal/journal_entries_test.cpp
    journal/journal_reader_test.cpp
    journal/run_journal_test.cpp
    journal/run_list_test.cpp
    journal/undo_cli_test.cpp
    journal/undo_run_test.cpp
    run/preflight_test.cpp
    support/run_kvx.cpp
    tags/id3v2_test.cpp
    tags/song_tags_test.cpp
    tags/tag_rewrite_batch_test.cpp
    verify/song_verify_test.cpp)
