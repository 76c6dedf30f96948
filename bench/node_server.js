// A yardstick: node's http module answering every request with 200 "200" and closing the
// connection, as an integrator would write the receiver in node. Listens on 127.0.0.1 at the
// port given (0: any free one), prints "port=P", and exits when its standard input ends.
'use strict';
const http = require('http');

const server = http.createServer((request, response) => {
    request.resume();
    response.writeHead(200, { 'Content-Type': 'text/html; charset=UTF-8', 'Content-Length': '3', Connection: 'close' });
    response.end('200');
});
server.keepAliveTimeout = 0;
server.listen(Number(process.argv[2] || 0), '127.0.0.1', () => {
    process.stdout.write(`port=${server.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
