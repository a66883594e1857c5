# Shared by scripts/test and scripts/check-hosts: the independent plug-in validators
# kept beside the project in ../shared/validators (pluginval with an allocation-
# counting build, Steinberg's VST3 validator, lv2lint), run on the built bundles.
# Sourced, not run; needs common.sh first.

ORVANE_VALIDATORS="${ORVANE_VALIDATORS:-$ORVANE_ROOT/../shared/validators}"
ORVANE_LV2_URI="https://brimwell.audio/orvane"

# What the prebuilt validators need at run time, and the LV2 specification bundles
# lv2lint reads the UI kinds from.
ORVANE_VALIDATOR_PACKAGES=(
    libasound2 libfontconfig1 libfreetype6 libpng16-16 libbrotli1 libexpat1
    liblilv-0-0 libelf1 libx11-6 xvfb xauth lv2-dev
)

# Runs every validator on the bundles in the build; extra arguments go to pluginval
# (rates, block sizes, randomising, repeats). Returns non-zero when any fails; logs go
# to build/validators.
run_validators() {
    if [ ! -d "$ORVANE_VALIDATORS" ]; then
        echo "Skipped the plug-in validators: $ORVANE_VALIDATORS does not exist on this machine"
        return 0
    fi
    ensure_packages "${ORVANE_VALIDATOR_PACKAGES[@]}"

    local artefacts="$ORVANE_BUILD/Orvane_artefacts/Release"
    local vst3="$artefacts/VST3/Orvane.vst3"
    local surround="$artefacts/VST3/Orvane Surround.vst3"
    local lv2="$artefacts/LV2/Orvane.lv2"
    local logs="$ORVANE_BUILD/validators"
    local failed=0
    mkdir -p "$logs"

    # A fresh HOME for each run, so an installed copy with the same identity is not
    # found instead of the one under test.
    local home
    validate() {
        local name="$1"
        shift
        home=$(mktemp -d)
        if HOME="$home" "$@" >"$logs/$name.log" 2>&1; then
            echo "  passed: $name"
        else
            echo "  FAILED: $name (see $logs/$name.log)"
            tail -n 20 "$logs/$name.log" | sed 's/^/    /'
            failed=1
        fi
        rm -rf "$home"
    }

    echo "== Plug-in validators ($ORVANE_VALIDATORS)"
    local name bundle
    for name in vst3-validator vst3-validator-surround; do
        bundle="$vst3"
        [ "$name" = vst3-validator-surround ] && bundle="$surround"
        validate "$name" "$ORVANE_VALIDATORS/vst3-validator" -e "$bundle"
        if ! grep -q "Result: [0-9]* tests passed, 0 tests failed" "$logs/$name.log"; then
            echo "  FAILED: vst3-validator reports failed tests (see $logs/$name.log)"
            failed=1
        fi
    done
    validate pluginval-vst3 xvfb-run -a "$ORVANE_VALIDATORS/pluginval-rt" --strictness-level 10 "$@" --validate "$vst3"
    validate pluginval-vst3-surround xvfb-run -a "$ORVANE_VALIDATORS/pluginval-rt" --strictness-level 10 "$@" --validate "$surround"
    validate pluginval-lv2 xvfb-run -a "$ORVANE_VALIDATORS/pluginval-rt" --strictness-level 10 "$@" --validate "$lv2"
    validate lv2lint env LV2_PATH=/usr/lib/lv2 "$ORVANE_VALIDATORS/lv2lint" -I "$lv2/" -S all "$ORVANE_LV2_URI"
    # The LV2s of one surround layout each: lv2lint on every one, pluginval on the widest.
    local bed
    for bed in 5.1 7.1 7.1.4; do
        validate "lv2lint-$bed" env LV2_PATH=/usr/lib/lv2 "$ORVANE_VALIDATORS/lv2lint" -I "$artefacts/LV2/Orvane $bed.lv2/" -S all \
            "$ORVANE_LV2_URI/surround-$bed"
    done
    validate pluginval-lv2-7.1.4 xvfb-run -a "$ORVANE_VALIDATORS/pluginval-rt" --strictness-level 10 "$@" --validate "$artefacts/LV2/Orvane 7.1.4.lv2"
    return $failed
}
