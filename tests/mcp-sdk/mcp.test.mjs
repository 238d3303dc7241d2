// The official MCP TypeScript SDK, unchanged, as a client of a running quenvar-host: Client with
// StreamableHTTPClientTransport and a bearer token. Started by tests/scripts/mcp_sdk.sh, which
// passes the server's address, a pairing code and the host's standard input (to lock it).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync } from 'node:fs';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';
import { McpError } from '@modelcontextprotocol/sdk/types.js';

const base = process.env.QUENVAR_URL;
const pairingCode = process.env.QUENVAR_PAIRING_CODE;
const hostInput = process.env.QUENVAR_HOST_INPUT;
if (!base || !pairingCode || !hostInput) {
    throw new Error('QUENVAR_URL, QUENVAR_PAIRING_CODE and QUENVAR_HOST_INPUT must be set (run tests/scripts/mcp_sdk.sh)');
}

const toolNames = [
    'search_items', 'list_items', 'get_item', 'get_totp', 'read_reference', 'generate_password', 'create_login',
    'update_item', 'trash_item', 'get_document', 'share_item', 'list_vaults', 'vudududuza_summary',
];

async function pair() {
    const reply = await fetch(`${base}/v1/pair`, {
        method: 'POST',
        headers: { 'content-type': 'application/json' },
        body: JSON.stringify({ code: pairingCode, name: 'SDK agent', kind: 'agent' }),
    });
    assert.equal(reply.status, 200, 'pairing by code');
    return (await reply.json()).token;
}

async function connect(token) {
    const client = new Client({ name: 'quenvar-sdk-test', version: '1.0.0' });
    const transport = new StreamableHTTPClientTransport(new URL(`${base}/mcp`), {
        requestInit: { headers: { Authorization: `Bearer ${token}` } },
    });
    await client.connect(transport);
    return client;
}

function textOf(result) {
    assert.equal(result.content.length, 1);
    assert.equal(result.content[0].type, 'text');
    return result.content[0].text;
}

async function rejectsWith(promise, code, message) {
    await assert.rejects(promise, (error) => {
        assert.ok(error instanceof McpError, `an McpError, not ${error}`);
        assert.equal(error.code, code);
        assert.equal(error.message, `MCP error ${code}: ${message}`);
        return true;
    });
}

async function untilLocked() {
    for (let i = 0; i < 200; i++) {
        const status = await (await fetch(`${base}/v1/status`)).json();
        if (status.locked) return;
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error('the host did not lock');
}

describe('the MCP SDK against the server', () => {
    let token;
    let client;

    before(async () => {
        token = await pair();
        client = await connect(token);
    });
    after(async () => {
        await client?.close();
    });

    it('connects and reads the server information', () => {
        assert.deepEqual(client.getServerVersion(), { name: 'Quenvar', version: client.getServerVersion().version });
        assert.match(client.getServerVersion().version, /^\d+\.\d+\.\d+/);
        assert.deepEqual(client.getServerCapabilities(), {
            tools: { listChanged: false },
            resources: { subscribe: false, listChanged: false },
            prompts: { listChanged: false },
        });
        assert.match(client.getInstructions(), /Only items the user marked “Allow AI agents” are visible\./);
    });

    it('pings', async () => {
        assert.deepEqual(await client.ping(), {});
    });

    it('lists the thirteen tools in order', async () => {
        const { tools } = await client.listTools();
        assert.deepEqual(tools.map((t) => t.name), toolNames);
        const getItem = tools.find((t) => t.name === 'get_item');
        assert.deepEqual(getItem.inputSchema.required, ['id']);
        assert.equal(getItem.inputSchema.properties.id.description, 'Item id, exact title, or a unique title prefix.');
    });

    it('lists and gets prompts', async () => {
        const { prompts } = await client.listPrompts();
        assert.deepEqual(prompts.map((p) => p.name), ['audit_passwords', 'find_login', 'rotate_password', 'save_credentials']);
        const reply = await client.getPrompt({ name: 'find_login', arguments: { site: 'mail.example.com' } });
        assert.equal(reply.description, 'Find a login');
        assert.equal(reply.messages.length, 1);
        assert.equal(reply.messages[0].role, 'user');
        assert.match(reply.messages[0].content.text, /^Find my login for mail\.example\.com: call search_items/);
        await rejectsWith(client.getPrompt({ name: 'Find_Login' }), -32602, 'Unknown prompt Find_Login');
    });

    it('lists resources and templates', async () => {
        const { resources } = await client.listResources();
        assert.equal(resources[0].uri, 'qvr://vaults');
        assert.equal(resources[0].description, 'All vaults with agent-visible item counts.');
        assert.ok(resources.some((r) => r.uri.startsWith('qvr://vault/')), 'a vault entry');
        for (const r of resources) assert.equal(r.mimeType, 'application/json');
        const { resourceTemplates } = await client.listResourceTemplates();
        assert.deepEqual(resourceTemplates.map((t) => t.uriTemplate), ['qvr://item/{id}', 'qvr://vault/{id}']);
    });

    it('sees no item the user did not mark for agents', async () => {
        // The new vault's starter items are not marked for agent access.
        const found = await client.callTool({ name: 'search_items', arguments: {} });
        assert.equal(found.isError, false);
        assert.match(textOf(found), /^No items found that allow AI agent access\./);
    });

    let created;
    it('calls tools on a success path', async () => {
        const generated = await client.callTool({ name: 'generate_password', arguments: { length: 32 } });
        assert.equal(generated.isError, false);
        assert.equal(textOf(generated).length, 32);

        const saved = await client.callTool({
            name: 'create_login',
            arguments: { url: 'https://mail.example.com/login', username: 'ann@example.com', tags: ['sdk'] },
        });
        assert.equal(saved.isError, false, textOf(saved));
        created = JSON.parse(textOf(saved));
        assert.equal(created.title, 'mail.example.com');
        assert.equal(created.agentAccess, true);
        assert.equal(created.password.length, 20);

        const found = JSON.parse(textOf(await client.callTool({ name: 'search_items', arguments: { url: 'mail.example.com' } })));
        assert.deepEqual(found.map((s) => s.id), [created.id]);
        assert.equal(found[0].password, undefined, 'summaries carry no password');

        const item = JSON.parse(textOf(await client.callTool({ name: 'get_item', arguments: { id: 'mail.ex' } })));
        assert.equal(item.password, created.password);
        const value = await client.callTool({ name: 'read_reference', arguments: { reference: 'qvr://mail.example.com/username' } });
        assert.equal(textOf(value), 'ann@example.com');

        const updated = JSON.parse(textOf(await client.callTool({
            name: 'update_item', arguments: { id: created.id, title: 'Mail', password: 'new-secret' },
        })));
        assert.equal(updated.title, 'Mail');
        assert.equal(updated.password, 'new-secret');

        const shared = JSON.parse(textOf(await client.callTool({ name: 'share_item', arguments: { id: 'Mail', expires_days: 7 } })));
        assert.equal(shared.fileName, 'Mail.qvrshare');
        assert.match(shared.passphrase, /^[a-z]+-[a-z]+-[a-z]+-[a-z]+$/);
        assert.ok(Buffer.from(shared.contentBase64, 'base64').length > 0);
        assert.notEqual(shared.expiresAt, null);

        const vaults = JSON.parse(textOf(await client.callTool({ name: 'list_vaults', arguments: {} })));
        assert.equal(vaults.reduce((n, v) => n + v.items, 0), 1);
        const listed = JSON.parse(textOf(await client.callTool({ name: 'list_items', arguments: { tag: 'sdk' } })));
        assert.deepEqual(listed.map((s) => s.title), ['Mail']);
        const health = JSON.parse(textOf(await client.callTool({ name: 'vudududuza_summary', arguments: {} })));
        assert.equal(typeof health.score, 'number');
    });

    it('calls tools on a failure path', async () => {
        const unknown = await client.callTool({ name: 'drop_tables', arguments: {} });
        assert.equal(unknown.isError, true);
        assert.equal(textOf(unknown), 'Unknown tool drop_tables');
        const missing = await client.callTool({ name: 'get_item', arguments: { id: 'nothing such' } });
        assert.equal(missing.isError, true);
        assert.equal(textOf(missing), 'No item matches “nothing such”.');
        const noCode = await client.callTool({ name: 'get_totp', arguments: { id: 'Mail' } });
        assert.equal(noCode.isError, true);
        assert.equal(textOf(noCode), 'This item has no one\u2011time password.');
        const badReference = await client.callTool({ name: 'read_reference', arguments: { reference: 'Mail' } });
        assert.equal(badReference.isError, true);
    });

    it('reads each resource form', async () => {
        const vaults = await client.readResource({ uri: 'qvr://vaults' });
        assert.equal(vaults.contents.length, 1);
        assert.equal(vaults.contents[0].uri, 'qvr://vaults');
        assert.equal(vaults.contents[0].mimeType, 'application/json');
        const list = JSON.parse(vaults.contents[0].text);
        assert.equal(list[0].items, 1);

        const vault = JSON.parse((await client.readResource({ uri: `qvr://vault/${list[0].name}` })).contents[0].text);
        assert.deepEqual(vault.items.map((s) => s.title), ['Mail']);
        const uri = `qvr://item/${created.id.toLowerCase()}`;
        const read = await client.readResource({ uri });
        assert.equal(read.contents[0].uri, uri);
        const summary = JSON.parse(read.contents[0].text);
        assert.equal(summary.title, 'Mail');
        assert.equal(summary.password, undefined);

        const { resources } = await client.listResources();
        assert.ok(resources.some((r) => r.uri === `qvr://item/${created.id}` && r.name === 'Mail'));

        await rejectsWith(client.readResource({ uri: 'qvr://nothing' }), -32002, 'Unknown resource qvr://nothing');
        await rejectsWith(client.readResource({ uri: 'qvr://vault/nowhere' }), -32002, 'Unknown vault');
    });

    it('trashes an item once', async () => {
        const trashed = JSON.parse(textOf(await client.callTool({ name: 'trash_item', arguments: { id: 'Mail' } })));
        assert.equal(trashed.trashed, true);
        const again = await client.callTool({ name: 'trash_item', arguments: { id: 'Mail' } });
        assert.equal(again.isError, true);
        await rejectsWith(client.readResource({ uri: `qvr://item/${created.id}` }), -32002,
            'Item not found or not shared with agents.');
    });

    it('refuses other methods on /mcp', async () => {
        const reply = await fetch(`${base}/mcp`, { headers: { Authorization: `Bearer ${token}` } });
        assert.equal(reply.status, 405);
        assert.deepEqual(await reply.json(), { error: 'Use POST' });
    });

    it('sees the locked state after the host is locked', async () => {
        appendFileSync(hostInput, 'lock\n');
        await untilLocked();
        const { resources } = await client.listResources();
        assert.deepEqual(resources, [{
            uri: 'qvr://vaults', name: 'Vaults', description: 'Locked — unlock Quenvar to list vaults.',
            mimeType: 'application/json',
        }]);
        for (const name of ['generate_password', 'list_vaults', 'no_such_tool']) {
            const result = await client.callTool({ name, arguments: {} });
            assert.equal(result.isError, true, name);
            assert.equal(textOf(result), 'Quenvar is locked. Ask the user to unlock the app, then try again.');
        }
        await rejectsWith(client.readResource({ uri: 'qvr://vaults' }), -32002,
            'Quenvar is locked. Ask the user to unlock the app.');
        assert.equal((await client.listTools()).tools.length, 13);
        assert.deepEqual(await client.ping(), {});
    });
});
