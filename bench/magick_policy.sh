# Sourced by the benchmark scripts that run ImageMagick on 24-megapixel
# pictures: generous resource limits in a policy file in the folder $1, so
# that ImageMagick keeps the pictures in memory, made the policy in force.
magick_policy() {
  cat >"$1/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
POLICY
  export MAGICK_CONFIGURE_PATH="$1"
}
