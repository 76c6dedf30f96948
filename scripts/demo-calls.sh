# shellcheck shell=bash
# Sourced by the screenshot scripts: the pushes that fill the window for its picture.
#
# send_demo_calls PORT: waits until the listener at PORT takes connections, then sends with curl
# the pushes of an inbound and an outbound call going through their states, a moment apart.
send_demo_calls() {
    local port=$1
    # Wait until the listener takes connections. A connection that sends nothing logs nothing.
    for _ in $(seq 100); do
        timeout 1 bash -c "exec 3<>/dev/tcp/127.0.0.1/$port" 2>/dev/null && break
        sleep 0.1
    done

    local inbound="id=CA-20261215-093015-7f3c9a21&direction=in&caller=13800138000&callee=8001&businessId=42017"
    local outbound="id=CA-20261215-093102-0b8e52d4&direction=out&caller=8002&callee=02158881234&businessId=42018"
    local push
    for push in "$inbound&state=ringing" "$inbound&state=answered" "$outbound&state=dialing" \
        "$outbound&state=ringing" "$inbound&state=hangup" "$outbound&state=answered" "$outbound&state=hangup"; do
        curl -sS --fail -o /dev/null "http://127.0.0.1:$port/srvlt?$push"
        sleep 0.2
    done
}
