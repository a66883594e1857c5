-- Run by scripts/check-hosts with ardour7-lua after ardour-surround-session.lua, after
-- a line that sets SESSION_DIR: reopens the session "check", plays the recordings
-- through the plug-ins and prints the integrated loudness Ardour reads from each
-- track's "Orvane Surround", with the track's recording (one file per channel).
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session (SESSION_DIR, "check"), "cannot load the session")

playToTheEnd ()

for route in Session:get_routes ():iter () do
    local insert = route:nth_plugin (0)
    if not insert:isnil () and insert:to_insert ():type () == ARDOUR.PluginType.VST3 then
        local plugin = insert:to_insert ():plugin (0)
        for j = 0, plugin:parameter_count () - 1 do
            if plugin:parameter_label (j) == "Integrated loudness" then
                local integrated = ARDOUR.LuaAPI.get_processor_param (insert, j, false)
                print (string.format ("integrated loudness read by Ardour on %s: %.2f LUFS", route:name (), -70 + 80 * integrated))
            end
        end
        local region = nil
        for r in route:to_track ():playlist ():region_list ():iter () do region = r:to_audioregion () end
        for c = 0, region:n_channels () - 1 do
            print (string.format ("recording of %s: %s", route:name (), region:source (c):to_filesource ():path ()))
        end
    end
end
print ("session played")
